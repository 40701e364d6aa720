#include "foundation/core/ZYLSourceMapPosition.h"

#include "foundation/core/ZYLJSONObject.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <limits>

namespace zyl {

namespace {

// An integer, or a number object holding one, as the platform's dynamic conversion reads it.
std::optional<Int64> sourceMapIntegerOf(const Any& value)
{
    if (value.isInteger()) {
        if (auto* u = value.get<UInt64>(); u && *u > static_cast<UInt64>(std::numeric_limits<Int64>::max()))
            return std::nullopt;
        if (auto* u = value.get<UInt>(); u && *u > static_cast<UInt>(std::numeric_limits<Int64>::max()))
            return std::nullopt;
        return value.numberAsInt64();
    }
    return detail::signedFromNumberObject(
        value.objectPointer(), std::numeric_limits<Int64>::min(), std::numeric_limits<Int64>::max());
}

} // namespace

RT_IMPLEMENT(ZYLSourceMapPosition)
{
    cls.method<&ZYLSourceMapPosition::init>("init");
    cls.method<&ZYLSourceMapPosition::initWithObject>("init:");
    cls.method<&ZYLSourceMapPosition::initWithFields>("init::::");
    cls.property<&ZYLSourceMapPosition::name, &ZYLSourceMapPosition::setName>("name", rt::Ownership::Copy);
    cls.property<&ZYLSourceMapPosition::file, &ZYLSourceMapPosition::setFile>("file", rt::Ownership::Copy);
    cls.property<&ZYLSourceMapPosition::line, &ZYLSourceMapPosition::setLine>("line");
    cls.property<&ZYLSourceMapPosition::column, &ZYLSourceMapPosition::setColumn>("column");
    cls.method<&ZYLSourceMapPosition::tologJSON>("tologJSON");
}

ZYLSourceMapPosition::ZYLSourceMapPosition(String name, String file, Int64 line, Int64 column)
    : m_name { std::move(name) }
    , m_file { std::move(file) }
    , m_line { line }
    , m_column { column }
{
}

ZYLSourceMapPosition::ZYLSourceMapPosition(const ZYLJSONObject& object)
{
    // Texts only: cast<String> takes a script String or a platform text and nothing else.
    if (auto name = cast<String>(object.get(u"name")))
        m_name = std::move(*name);
    if (auto file = cast<String>(object.get(u"file")))
        m_file = std::move(*file);
    if (auto line = sourceMapIntegerOf(object.get(u"line")))
        m_line = *line;
    if (auto column = sourceMapIntegerOf(object.get(u"column")))
        m_column = *column;
}

rt::Ref<ZYLSourceMapPosition> ZYLSourceMapPosition::init()
{
    return rt::Ref<ZYLSourceMapPosition>(this);
}

rt::Ref<ZYLSourceMapPosition> ZYLSourceMapPosition::initWithObject(rt::Ref<ZYLJSONObject> object)
{
    if (object) {
        ZYLSourceMapPosition read(*object);
        m_name = read.m_name;
        m_file = read.m_file;
        m_line = read.m_line;
        m_column = read.m_column;
    }
    return rt::Ref<ZYLSourceMapPosition>(this);
}

rt::Ref<ZYLSourceMapPosition> ZYLSourceMapPosition::initWithFields(
    rt::Ref<NSString> name, rt::Ref<NSString> file, Int64 line, Int64 column)
{
    m_name = name ? name->utf16() : String {};
    m_file = file ? file->utf16() : String {};
    m_line = line;
    m_column = column;
    return rt::Ref<ZYLSourceMapPosition>(this);
}

rt::Ref<NSDictionary> ZYLSourceMapPosition::tologJSON() const
{
    auto out = NSMutableDictionary::dictionary();
    out->setObject(NSString::stringWithUTF16(m_name), "name");
    out->setObject(NSString::stringWithUTF16(m_file), "file");
    out->setObject(NSNumber::numberWithLongLong(m_line), "line");
    out->setObject(NSNumber::numberWithLongLong(m_column), "column");
    return out;
}

} // namespace zyl
