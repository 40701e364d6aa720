// Where a value was written in the script source: plain objects and other script values carry one,
// and console descriptors show it under "__$originalPosition".
#pragma once

#include "foundation/core/Any.h"
#include "platform/runtime/Declare.h"

class NSDictionary;
class NSString;

namespace zyl {

class ZYLJSONObject;

class ZYLSourceMapPosition final : public rt::Object {
    RT_CLASS(ZYLSourceMapPosition, rt::Object)
public:
    ZYLSourceMapPosition() = default;
    ZYLSourceMapPosition(String name, String file, Int64 line, Int64 column);
    // Reads "name" and "file" when they are texts, "line" and "column" when they are integers
    // (or number objects holding one) from the object's visible entries; the rest keep defaults.
    explicit ZYLSourceMapPosition(const ZYLJSONObject& object);

    // The runtime's constructors: init, init: (a plain object), init:::: (the four fields).
    rt::Ref<ZYLSourceMapPosition> init();
    rt::Ref<ZYLSourceMapPosition> initWithObject(rt::Ref<ZYLJSONObject> object);
    rt::Ref<ZYLSourceMapPosition> initWithFields(
        rt::Ref<NSString> name, rt::Ref<NSString> file, Int64 line, Int64 column);

    const String& name() const { return m_name; }
    void setName(String v) { m_name = std::move(v); }
    const String& file() const { return m_file; }
    void setFile(String v) { m_file = std::move(v); }
    Int64 line() const { return m_line; }
    void setLine(Int64 v) { m_line = v; }
    Int64 column() const { return m_column; }
    void setColumn(Int64 v) { m_column = v; }

    // {"name", "file", "line", "column"}, line and column as integers.
    rt::Ref<NSDictionary> tologJSON() const;

private:
    String m_name;
    String m_file;
    Int64 m_line { 1 };
    Int64 m_column { 0 };
};

// Values that know where they were written.
class IZYLSourceMap {
public:
    virtual ~IZYLSourceMap() = default;
    // Registered as "__$getOriginalPosition".
    virtual rt::Ref<ZYLSourceMapPosition> getOriginalPosition() const = 0;
};

} // namespace zyl
