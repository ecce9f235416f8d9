// The program side of transform feedback: its capture list
// (glTransformFeedbackVaryings, implTransformFeedbackVaryings in
// gl/objects/transform_feedback_object.h) and the count of objects
// capturing with it, which a relink consults.
#pragma once

struct ProgramObject;

// Counts a transform-feedback object that starts (active) or stops
// capturing with the program; a program without link information counts
// nothing.
void programCaptureUse(ProgramObject* program, bool active);
