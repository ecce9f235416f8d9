// The MD5 message digest (RFC 1321) of the video result dumps, computed by
// libcrypto. The dumps print the 16 digest bytes as 32 lower-case
// hexadecimal digits.
#pragma once

#include <cstdint>

// The running digest: libcrypto's state, held in place so that a digest
// needs no allocation and md5_final has nothing to release.
struct MD5_CTX {
    alignas(8) unsigned char state[96];
};

void md5_init(MD5_CTX* context);
void md5_update(MD5_CTX* context, const uint8_t* input, uint32_t len);
void md5_final(MD5_CTX* context, uint8_t digest[16]);
