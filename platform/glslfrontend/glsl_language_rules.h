// Rules of the GLSL and GLSL ES languages that glslang reads otherwise:
// forms the language takes that glslang refuses, rewritten before it reads
// the text (every line keeps its number), and errors the language names
// that glslang lets pass, found in the text or in the parsed tree.
#pragma once

#include <cstdint>
#include <string>

namespace glslang {
class TIntermediate;
}
struct TBuiltInResource;

namespace glslfe {

// What the rules need of a shader: its language, the version its own text
// declares (the default one where it declares none) and its stage (the
// driver's stage codes).
struct LanguageOf {
    bool es = false;
    int version = 110;
    uint32_t stage = 0;
};

// The text with its comments blanked (new lines kept), so that positions
// and line numbers in it are the text's own; an unclosed block comment runs
// to the end.
std::string commentsBlanked(const std::string& text);

// Whether the n characters at `at` are a whole word: no letter, digit or
// underscore just before or after them.
bool wholeWordAt(const std::string& text, size_t at, size_t n);

// Whether the text holds `word` as a whole word anywhere (comments and
// directives included).
bool hasWord(const std::string& text, const char* word);

// Whether the text holds "#extension <name> : enable" (or require, or
// warn) anywhere, comments not told apart, blanks and tabs around the
// words; the behaviour a whole word where `wholeBehaviour`, else its start
// ("enabled" counts).
bool namesExtensionEnabled(const std::string& text, const char* name, bool wholeBehaviour = true);

// Rewrites the text so that glslang takes the forms the language takes.
void languageRewrites(std::string* text, const LanguageOf& language);

// The first error of the language the text shows that glslang does not
// report, as a log line; empty where there is none.
std::string languageTextFaults(const std::string& text, const LanguageOf& language);

// The same for what only the parsed tree shows.
std::string languageTreeFaults(const glslang::TIntermediate& tree, const std::string& text, const LanguageOf& language,
                               const TBuiltInResource& limits);

}  // namespace glslfe
