// What the first full context creation of a process builds once: the number
// conversion tables and the patch of the display-list compile template.
#pragma once

struct ConversionTables {
    float ubyteToFloat[256];  // i times the float nearest 1/255
    float twoBitToFloat[4];
    float tenBitToFloat[1024];  // i times the float nearest 1/1023
    double maxUnsigned[33];     // 2^k - 1
};

// The tables (built by ctxProcessInitOnce).
const ConversionTables& conversionTables();
// Fills the tables; ctxProcessInitOnce runs it once.
void buildConversionTables();
