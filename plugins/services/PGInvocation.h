// The native-object bridge: page scripts create native objects of the class runtime, call their
// methods and class methods, read and set properties through accessors, reach web views, release
// objects, and make objects whose methods forward to a script callback. Every method is
// synchronous and answers result data. Values cross as records ({"type", "value"}); objects and
// structures stay here, known to the page by ids "native_N" (one counter for the process).
//
//     import:              [class]                        {"InstanceMethod": [...], "ClassMethod": [...]}, {}
//     __inheritList:       [class]                        [class, superclass, ..., "NSObject"], null
//     __newObject:         [class]                        object record, null
//     __Instance:          [id, class]                    no data (an allocated, uninitialised instance)
//     invoke:              [class, method, records]       result record, {} (no result), null
//     __execStatic:        [class, method, records]       the same
//     __exec:              [id, method, records]          result record, {} (not answered), null
//     __vornGetAttribute:  [id, name]                     as __exec with "name"
//     __vornSetAttribute:  [id, name, records]            as __exec with "setName:"
//     __release:           [id]                           null
//     currentWebview:      []                             object record, null
//     getWebviewById:      [frame id]                     object record, null
//     implements:          [id, protocol, [methods], cb]
//     {"type":"object","className":"JSImplements","value":id}
//     __execCFunction:     [-, records]                   null (prepares a call description, calls nothing)
//     __loadDylib:, setAttribute:, getAttribute:          null / no data
//
// Any failure (an unknown class, id, selector, a method that raises) answers null or {}; an
// argument record that cannot be used leaves its argument zero and the call goes on.
#pragma once

#include "platform/base/NSNotificationCenter.h"
#include "platform/kivbase/PGPlugin.h"
#include "platform/runtime/Invocation.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A structure a method returned, owned here and known to the page by id. It keeps its size, so a
// structure is passed back only where a parameter of that very size takes it.
class PGStruct final : public rt::Object {
    RT_CLASS(PGStruct, rt::Object)
public:
    PGStruct() = default;
    static rt::Ref<PGStruct> structWithPtr(const void* bytes, size_t size);
    const unsigned char* ptr() const { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }

private:
    std::vector<unsigned char> m_bytes;
};

class PGInvocation;

// An object whose methods are added at run time from a page's `implements`: each forwards its
// call to the page as {"method", "arguments"} on `callbackID`, kept for further calls.
class JSImplements final : public rt::Object {
    RT_CLASS(JSImplements, rt::Object)
public:
    JSImplements() = default;
    ~JSImplements() override;
    rt::Ref<PGInvocation> bridge() const { return m_bridge.lock(); }
    void setBridge(PGInvocation* bridge) { m_bridge = rt::Ref<PGInvocation>(bridge); }
    const std::string& callbackID() const { return m_callbackID; }
    void setCallbackID(std::string id) { m_callbackID = std::move(id); }

private:
    rt::Weak<PGInvocation> m_bridge;
    std::string m_callbackID;
};

class PGInvocation final : public PGPlugin {
    RT_CLASS(PGInvocation, PGPlugin)
public:
    PGInvocation() = default;
    ~PGInvocation() override;

    rt::Ref<NSData> importClass(PGMethod*); // "import:"
    rt::Ref<NSData> inheritList(PGMethod*);
    rt::Ref<NSData> newObject(PGMethod*);
    rt::Ref<NSData> instance(PGMethod*);
    rt::Ref<NSData> invoke(PGMethod*);
    rt::Ref<NSData> execStatic(PGMethod*);
    rt::Ref<NSData> exec(PGMethod*);
    rt::Ref<NSData> vornGetAttribute(PGMethod*);
    rt::Ref<NSData> vornSetAttribute(PGMethod*);
    rt::Ref<NSData> setAttribute(PGMethod*);
    rt::Ref<NSData> getAttribute(PGMethod*);
    rt::Ref<NSData> releaseObject(PGMethod*); // "__release:"
    rt::Ref<NSData> loadDylib(PGMethod*);
    rt::Ref<NSData> currentWebview(PGMethod*);
    rt::Ref<NSData> getWebviewById(PGMethod*);
    rt::Ref<NSData> implements(PGMethod*);
    rt::Ref<NSData> execCFunction(PGMethod*);

    // Whether the calling frame may use the bridge: always outside an instant app, in an instant
    // app only for a page loaded from a "file:" URL.
    bool frameCanInvocate() const;

    // Tracks `object` under `key` (a new "native_N" id without one); nothing for no object or when
    // the frame gate says no.
    std::optional<std::string> trackObject(rt::Id object, std::optional<std::string> key = std::nullopt);
    // Indexes `key` under the web engine of the frame that owns the object.
    void trackFrameObject(const std::string& key, rt::Id webEngine);
    rt::Id objectForKey(std::string_view key) const;
    // Calls `method` on the object tracked under `key` with the argument records; the answer's
    // record, {} or null (nothing).
    rt::Id objectExec(const std::string& key, const std::string& method, const NSArray* records);

    // Records (see the page guide): an argument record set into argument `index` of `invocation`.
    void setArgument(const NSArray* records, rt::Invocation& invocation);
    // The result record of an invoked invocation; nothing for a method without result.
    rt::Id returnRecord(rt::Invocation& invocation);
    // {"type": "basic", "value": value}.
    static rt::Ref<NSDictionary> toJsBaseType(rt::Id value);
    // Tracks the object and answers its object record; {} for nothing.
    rt::Ref<NSDictionary> toJsObjectType(rt::Id object);
    // {"type": "object", "className": className, "value": key}.
    static rt::Ref<NSDictionary> objectRecord(std::string_view className, const std::string& key);
    // {}.
    static const rt::Ref<NSDictionary>& emptyRecord();
    // The record texts ("type", "value", "basic", "object", "className", "struct", "base",
    // "method", "arguments"), made once.
    static const rt::Ref<NSString>& word(std::string_view text);
    // The public names of the platform's private collection classes; other names unchanged.
    static std::string fixClassName(std::string_view className);

    // A block that answers its calls to `callbackId` as records of `signature`'s characters
    // ("@", "B", "L"; "^" skips the next character); nothing for a signature with a character that
    // is no type. Without a signature the block takes any call and reports no arguments.
    rt::Ref<rt::Block> makeBlock(const std::string& callbackId, std::optional<std::string> signature);
    // The records of a forwarded call's arguments, read by the method's argument types.
    rt::Ref<NSArray> forwardedArguments(const rt::Method& method, void* const* args);
    // Sends a success answer that keeps the callback to `callbackId`.
    void answerKept(const std::string& callbackId, rt::Id message);

    // The ids this plug-in tracks (for tests).
    size_t trackedCount() const;

private:
    rt::Id classCall(PGMethod*, bool throughMetaclass);
    void doFrameClose(const NSNotification*);
    template <class Body> rt::Ref<NSData> guarded(const char* name, Body&& body);

    mutable std::mutex m_lock;
    std::map<std::string, rt::Id, std::less<>> m_objTable;
    std::map<std::string, rt::Id, std::less<>> m_fastFrameIndexs; // id -> web engine
    std::vector<void*> m_openLibs;
    bool m_observerFrameClose { false };
    rt::Id m_frameCloseObserver;
};
