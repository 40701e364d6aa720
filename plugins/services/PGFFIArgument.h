// One libffi argument of the native-object bridge: its one-character type code, the storage that
// holds its value, and the type tables (size, alignment, libffi type) by code. Structure encodings
// ("{CGRect={CGPoint=dd}{CGSize=dd}}") are read as their element codes with nested structures
// flattened. Nothing here calls a function: the bridge only prepares call descriptions.
//
//     code        #  *  :  @  ^   B  c   C   s   S   i   l   I   L   q   Q   f   d   v
//     size        8  8  8  8  8   1  1   1   2   2   4   8   4   8   8   8   4   8   1
//     libffi      pointer         s8 s8  u8  s16 u16 s32 s64 u32 u64 s64 u64 flt dbl void
//
// "l" and "L" are 64-bit, as their size says (longs are 64-bit on every target we build for).
#pragma once

#include "platform/runtime/Declare.h"

#include <ffi.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PGFFIArgument final : public rt::Object {
    RT_CLASS(PGFFIArgument, rt::Object)
public:
    PGFFIArgument() = default;
    ~PGFFIArgument() override;

    char typeEncoding() const { return m_typeEncoding; }
    // Stores the code and allocates its storage; a code without size logs "Bad type encoding %c"
    // and answers false. "{" takes its size from the structure encoding set before.
    bool setTypeEncoding(char code);
    const std::string& structureTypeEncoding() const { return m_structureTypeEncoding; }
    void setStructureTypeEncoding(std::string text) { m_structureTypeEncoding = std::move(text); }
    const std::string& pointerTypeEncoding() const { return m_pointerTypeEncoding; }
    void setPointerTypeEncoding(std::string text) { m_pointerTypeEncoding = std::move(text); }
    bool isReturnValue() const { return m_isReturnValue; }
    void setIsReturnValue(bool flag) { m_isReturnValue = flag; }
    bool isOutArgument() const { return m_isOutArgument; }
    void setIsOutArgument(bool flag) { m_isOutArgument = flag; }

    // Allocates the storage for the code (zeroed); see the table above.
    void allocateStorage();
    // The bytes a call description reads for this argument.
    void* storage();
    size_t storageSize() const { return m_storage.size(); }
    ffi_type* ffiType() const;
    // Writes `value` into the storage by the code; false when the code takes no value.
    bool fromValue(rt::Id value);
    // Releases the encoding texts and the storage (also on release).
    void cleanUp();

    // Writes `value` into `storage` by `code` (see fromValue). A text ("*") and an object ("@",
    // "#") must outlive the storage: `keep` holds them (nothing written without one).
    struct Keep {
        rt::Id object;
        std::string text;
    };
    static bool from(
        rt::Object* value, char code, std::string_view fullTypeEncoding, void* storage, Keep* keep);

    // The tables by code: -1 (and nullptr) for a code they do not list.
    static long sizeOfTypeEncoding(char code);
    static long alignmentOfTypeEncoding(char code);
    static ffi_type* ffiTypeForTypeEncoding(char code);
    // The element codes of a structure encoding, nested structures flattened, each a one-character
    // text; nothing (after logging "Could not parse structure type encodings for %@") when the
    // text is no balanced structure encoding. `parsedCount` receives the characters read.
    static std::optional<std::vector<std::string>> typeEncodingsFromStructureTypeEncoding(
        std::string_view text, size_t* parsedCount = nullptr);
    // The elements' sizes added in order, each start rounded up to its alignment; -1 when the text
    // does not parse or an element has no size.
    static long sizeOfStructure(std::string_view text);
    // Rounds `ptr` up to the code's alignment / moves it past one value of the code.
    static unsigned char* alignPtr(unsigned char* ptr, char code);
    static unsigned char* advancePtr(unsigned char* ptr, char code);

private:
    char m_typeEncoding { 0 };
    std::string m_structureTypeEncoding;
    std::string m_pointerTypeEncoding;
    bool m_isReturnValue { false };
    bool m_isOutArgument { false };
    std::vector<unsigned char> m_storage;
    void* m_storagePointer { nullptr }; // what storage() answers the address of
    Keep m_keep;
};
