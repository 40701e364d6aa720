#include "plugins/services/PGFFIArgument.h"

#include "platform/base/NSLog.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Encoding.h"

#include <cstring>
#include <limits>

namespace {

struct CodeInfo {
    long size;
    long alignment;
    ffi_type* type;
};

std::optional<CodeInfo> infoOf(char code)
{
    switch (code) {
    case '#':
    case '*':
    case ':':
    case '@':
    case '^':
        return CodeInfo { 8, 8, &ffi_type_pointer };
    case 'B':
    case 'c':
        return CodeInfo { 1, 1, &ffi_type_sint8 };
    case 'C':
        return CodeInfo { 1, 1, &ffi_type_uint8 };
    case 's':
        return CodeInfo { 2, 2, &ffi_type_sint16 };
    case 'S':
        return CodeInfo { 2, 2, &ffi_type_uint16 };
    case 'i':
        return CodeInfo { 4, 4, &ffi_type_sint32 };
    case 'I':
        return CodeInfo { 4, 4, &ffi_type_uint32 };
    case 'l':
    case 'q':
        return CodeInfo { 8, 8, &ffi_type_sint64 };
    case 'L':
    case 'Q':
        return CodeInfo { 8, 8, &ffi_type_uint64 };
    case 'f':
        return CodeInfo { 4, 4, &ffi_type_float };
    case 'd':
        return CodeInfo { 8, 8, &ffi_type_double };
    case 'v':
        return CodeInfo { 1, -1, &ffi_type_void };
    default:
        return std::nullopt;
    }
}

// Reads one structure "{name=elements}" at the start of `text` into `out`; the characters read,
// or 0 when it is unbalanced or malformed.
size_t parseStructure(std::string_view text, std::vector<std::string>& out, int depth)
{
    if (depth > 64 || text.empty() || text.front() != '{')
        return 0;
    size_t i = 1;
    while (i < text.size() && text[i] != '=' && text[i] != '}' && text[i] != '{')
        ++i;
    if (i >= text.size() || text[i] == '{')
        return 0;
    if (text[i] == '}')
        return i + 1; // an opaque structure: no elements
    ++i;
    while (i < text.size() && text[i] != '}') {
        std::string_view rest = text.substr(i);
        if (rest.front() == '{') {
            size_t inner = parseStructure(rest, out, depth + 1);
            if (!inner)
                return 0;
            i += inner;
            continue;
        }
        // Any other element is one type: its first code stands for it (a pointer's target, an
        // object's class name and an array's element are part of that one element).
        std::string_view type = rest;
        std::string_view element = rt::encoding::nextType(type);
        if (element.empty())
            return 0;
        element = rt::encoding::stripQualifiers(element);
        if (element.empty())
            return 0;
        out.emplace_back(1, element.front());
        i += rest.size() - type.size();
    }
    if (i >= text.size())
        return 0;
    return i + 1;
}

// A double as an integer type, saturating at the type's ends and 0 for not-a-number, as the
// conversion instructions of the targets do (a plain cast of an out-of-range double is undefined).
template <class T> T saturated(double value)
{
    if (value != value)
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (value >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

} // namespace

PGFFIArgument::~PGFFIArgument()
{
    cleanUp();
}

long PGFFIArgument::sizeOfTypeEncoding(char code)
{
    auto info = infoOf(code);
    return info ? info->size : -1;
}

long PGFFIArgument::alignmentOfTypeEncoding(char code)
{
    auto info = infoOf(code);
    return info ? info->alignment : -1;
}

ffi_type* PGFFIArgument::ffiTypeForTypeEncoding(char code)
{
    auto info = infoOf(code);
    return info ? info->type : nullptr;
}

std::optional<std::vector<std::string>> PGFFIArgument::typeEncodingsFromStructureTypeEncoding(
    std::string_view text, size_t* parsedCount)
{
    std::vector<std::string> elements;
    size_t read = parseStructure(text, elements, 0);
    if (parsedCount)
        *parsedCount = read;
    if (!read) {
        NSLog("Could not parse structure type encodings for " + std::string(text));
        return std::nullopt;
    }
    return elements;
}

long PGFFIArgument::sizeOfStructure(std::string_view text)
{
    auto elements = typeEncodingsFromStructureTypeEncoding(text);
    if (!elements)
        return -1;
    long size = 0;
    for (auto& element : *elements) {
        long elementSize = sizeOfTypeEncoding(element[0]);
        long alignment = alignmentOfTypeEncoding(element[0]);
        if (elementSize < 0 || alignment <= 0)
            return -1;
        size = (size + alignment - 1) / alignment * alignment + elementSize;
    }
    return size;
}

unsigned char* PGFFIArgument::alignPtr(unsigned char* ptr, char code)
{
    long alignment = alignmentOfTypeEncoding(code);
    if (alignment <= 1)
        return ptr;
    auto address = reinterpret_cast<uintptr_t>(ptr);
    uintptr_t aligned = (address + static_cast<uintptr_t>(alignment) - 1) / alignment * alignment;
    return ptr + (aligned - address);
}

unsigned char* PGFFIArgument::advancePtr(unsigned char* ptr, char code)
{
    long size = sizeOfTypeEncoding(code);
    return size > 0 ? ptr + size : ptr;
}

bool PGFFIArgument::setTypeEncoding(char code)
{
    long size = code == '{' ? sizeOfStructure(m_structureTypeEncoding) : sizeOfTypeEncoding(code);
    if (size < 0) {
        NSLog(std::string("Bad type encoding ") + code);
        return false;
    }
    m_typeEncoding = code;
    allocateStorage();
    return true;
}

void PGFFIArgument::allocateStorage()
{
    if (!m_typeEncoding) {
        NSLog("No type encoding set in " + describe());
        return;
    }
    long size;
    if (m_typeEncoding == '{') {
        size = sizeOfStructure(m_structureTypeEncoding);
        if (size >= 0)
            size += 4;
    } else {
        size = sizeOfTypeEncoding(m_typeEncoding);
        if (size >= 0 && m_isReturnValue && size < 9)
            size = 8;
    }
    if (size < 0) {
        NSLog(std::string("Can't handle type ") + m_typeEncoding);
        return;
    }
    m_storage.assign(static_cast<size_t>(size), 0);
    m_storagePointer = m_storage.data();
}

void* PGFFIArgument::storage()
{
    if ((m_typeEncoding == '{' && !m_pointerTypeEncoding.empty()) || m_isOutArgument)
        return &m_storagePointer;
    return m_storagePointer;
}

ffi_type* PGFFIArgument::ffiType() const
{
    if (m_typeEncoding && !m_pointerTypeEncoding.empty())
        return &ffi_type_pointer;
    return ffiTypeForTypeEncoding(m_typeEncoding);
}

bool PGFFIArgument::fromValue(rt::Id value)
{
    if (m_storage.empty())
        return false;
    const std::string& full
        = m_structureTypeEncoding.empty() ? m_pointerTypeEncoding : m_structureTypeEncoding;
    // An out argument's storage is the address of the bytes; the value goes into the bytes.
    return from(value.get(), m_typeEncoding, full, m_storage.data(), &m_keep);
}

bool PGFFIArgument::from(
    rt::Object* value, char code, std::string_view fullTypeEncoding, void* storage, Keep* keep)
{
    if (!storage)
        return false;
    auto* number = dynamic_cast<NSNumber*>(value);
    double real = number ? number->doubleValue() : 0;
    auto put = [storage](auto typed) {
        std::memcpy(storage, &typed, sizeof typed);
        return true;
    };
    switch (code) {
    case '@':
    case '#':
        if (!keep)
            return false;
        keep->object = rt::Id(value);
        return put(value);
    case '*': {
        if (!keep)
            return false;
        auto* text = dynamic_cast<NSString*>(value);
        if (!text)
            return put(static_cast<const char*>(nullptr));
        keep->text = text->utf8();
        return put(keep->text.c_str());
    }
    case ':': {
        auto* text = dynamic_cast<NSString*>(value);
        return put(text ? rt::existingSel(text->utf8()) : nullptr);
    }
    case 'C':
        return put(saturated<unsigned char>(real));
    case 'c':
        return put(saturated<signed char>(real));
    case 'I':
        return put(saturated<unsigned int>(real));
    case 'i':
        return put(saturated<int>(real));
    case 'S':
        return put(saturated<unsigned short>(real));
    case 's':
        return put(saturated<short>(real));
    case 'f':
        return put(static_cast<float>(real));
    case 'L':
    case 'Q':
        return put(number ? static_cast<uint64_t>(number->unsignedLongLongValue()) : uint64_t { 0 });
    case 'l':
    case 'q':
        return put(number ? static_cast<int64_t>(number->longLongValue()) : int64_t { 0 });
    case 'd':
        return put(real);
    case 'B':
        return put(number ? number->boolValue() : false);
    case '^':
        if (!fullTypeEncoding.starts_with("^{OpaqueJSValue"))
            return false;
        return put(static_cast<void*>(nullptr));
    default:
        return false;
    }
}

void PGFFIArgument::cleanUp()
{
    m_structureTypeEncoding.clear();
    m_pointerTypeEncoding.clear();
    m_storage.clear();
    m_storage.shrink_to_fit();
    m_storagePointer = nullptr;
    m_keep = {};
}

RT_IMPLEMENT(PGFFIArgument) { }
