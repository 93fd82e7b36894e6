// ASCII armor and the OpenPGP packet reader on arbitrary text: no crash, no undefined
// behaviour; and the input (as plain text) sealed with a pass phrase opens again to itself,
// padded with spaces to whole cipher blocks as the module seals. Input: the armored text, a 0
// byte, the pass phrase.
#include <cstdlib>
#include <cstring>

#include "crypto/base64.h"
#include "crypto/openpgp.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto fields = fuzzFields(data, size, 2);
    const JEVString text(fields[0].data(), uint32_t(fields[0].size()));
    const JEVString phrase(fields[1].data(), uint32_t(fields[1].size()));

    dearmor(text);
    decryptMessage(text, phrase);

    if (phrase.isEmpty())
        return 0;
    const JEVString sealed = encryptMessage(text, phrase);
    const JEVByteBuffer opened = decryptMessage(sealed, phrase);
    const uint32_t padded = (text.length() + 7) / 8 * 8;
    if (opened.size() != padded || (padded != 0 && std::memcmp(opened.data(), text.bytes(), text.length()) != 0))
        std::abort();
    for (uint32_t i = text.length(); i < padded; ++i)
        if (opened.data()[i] != ' ')
            std::abort();
    return 0;
}
