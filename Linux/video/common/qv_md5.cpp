// MD5 through libcrypto's low-level digest state.
//
// libcrypto names its state MD5_CTX too; it is renamed while its header is
// read so that ours keeps the name the video code uses.
#define OPENSSL_SUPPRESS_DEPRECATED
#define MD5_CTX LibcryptoMd5State
#include <openssl/md5.h>
#undef MD5_CTX

#include "Linux/video/common/qv_md5.h"

namespace {

static_assert(sizeof(LibcryptoMd5State) <= sizeof(MD5_CTX::state) && alignof(LibcryptoMd5State) <= 8,
              "libcrypto's MD5 state must fit the video digest record");

LibcryptoMd5State* stateOf(MD5_CTX* context) { return reinterpret_cast<LibcryptoMd5State*>(context->state); }

}  // namespace

void md5_init(MD5_CTX* context) { MD5_Init(stateOf(context)); }

void md5_update(MD5_CTX* context, const uint8_t* input, uint32_t len) { MD5_Update(stateOf(context), input, len); }

void md5_final(MD5_CTX* context, uint8_t digest[16]) { MD5_Final(digest, stateOf(context)); }
