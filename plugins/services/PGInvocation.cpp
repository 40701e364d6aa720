#include "plugins/services/PGInvocation.h"

#include "platform/base/NSLog.h"
#include "platform/dispatch/Queue.h"
#include "platform/kivbase/PTDeviceOSInfo.h"
#include "platform/kivbase/QNDCoreAppFrame.h"
#include "platform/runtime/Message.h"
#include "plugins/services/PGFFIArgument.h"

#include <atomic>

namespace {

// Ids of every bridge in the process come from one counter, so an id never names two objects.
std::atomic<uint32_t> g_nativeCounter { 0 };

std::string textArgument(PGMethod* method, size_t index)
{
    auto text = rt::dynamicCast<NSString>(method->getArgumentAtIndex(index));
    return text ? text->utf8() : std::string();
}

bool hasTextArgument(PGMethod* method, size_t index)
{
    return static_cast<bool>(rt::dynamicCast<NSString>(method->getArgumentAtIndex(index)));
}

rt::Ref<NSData> answerOf(const rt::Id& record)
{
    return record ? PGPlugin::resultWithJSON(record.get()) : PGPlugin::resultWithNull();
}

// Runs a call a page asked for; what it raised is logged and answered as nothing.
template <class Call> rt::Id caught(std::string_view what, Call&& call)
{
    try {
        return call();
    } catch (const rt::Exception& e) {
        NSLog("PGInvocation: " + std::string(what) + " raised " + e.name() + ": " + e.reason());
    } catch (const std::exception& e) {
        NSLog("PGInvocation: " + std::string(what) + " raised " + e.what());
    } catch (...) {
        NSLog("PGInvocation: " + std::string(what) + " raised an unknown exception");
    }
    return nullptr;
}

} // namespace

JSImplements::~JSImplements() = default;

PGInvocation::~PGInvocation()
{
    if (m_observerFrameClose && m_frameCloseObserver)
        NSNotificationCenter::defaultCenter()->removeObserver(m_frameCloseObserver.get());
    // Nothing loads libraries; the list stays for the contract that closes them.
    m_openLibs.clear();
}

bool PGInvocation::frameCanInvocate() const
{
    auto app = appContext();
    if (!app || !app->isTidelet())
        return true;
    auto frame = JSFrameContext();
    if (!frame || !frame->webEngine())
        return false;
    auto url = frame->webEngine()->pageurl();
    return url && url->utf8().starts_with("file:");
}

std::optional<std::string> PGInvocation::trackObject(rt::Id object, std::optional<std::string> key)
{
    if (!object || !frameCanInvocate())
        return std::nullopt;
    std::string id = key ? std::move(*key) : "native_" + std::to_string(++g_nativeCounter);
    // An object the id named before is released after the lock: its dealloc may reach the bridge.
    rt::Id replaced = std::move(object);
    {
        std::lock_guard guard(m_lock);
        std::swap(m_objTable[id], replaced);
    }
    return id;
}

void PGInvocation::trackFrameObject(const std::string& key, rt::Id webEngine)
{
    if (key.empty() || !webEngine)
        return;
    std::lock_guard guard(m_lock);
    m_fastFrameIndexs[key] = std::move(webEngine);
}

rt::Id PGInvocation::objectForKey(std::string_view key) const
{
    std::lock_guard guard(m_lock);
    auto found = m_objTable.find(key);
    return found == m_objTable.end() ? nullptr : found->second;
}

size_t PGInvocation::trackedCount() const
{
    std::lock_guard guard(m_lock);
    return m_objTable.size();
}

void PGInvocation::answerKept(const std::string& callbackId, rt::Id message)
{
    auto result = QNDPluginResult::resultWithStatusMessage(PGCommandStatus::OK, std::move(message));
    result->setKeepCallback(true);
    toCallback(nsstr(callbackId), result);
}

template <class Body> rt::Ref<NSData> PGInvocation::guarded(const char* name, Body&& body)
{
    if (!frameCanInvocate())
        return resultWithNull();
    return answerOf(caught(name, std::forward<Body>(body)));
}

rt::Ref<NSData> PGInvocation::importClass(PGMethod* method)
{
    return guarded("import", [&]() -> rt::Id {
        rt::Class* cls = rt::classFromString(textArgument(method, 0));
        if (!cls)
            return emptyRecord();
        auto names = [](rt::Class* side) {
            auto list = NSMutableArray::array();
            for (const rt::Method* found : side->methods()) {
                std::string_view name = rt::selName(found->selector());
                if (!name.starts_with("_") && !name.starts_with("."))
                    list->addObject(nsstr(name));
            }
            return list;
        };
        auto answer = NSMutableDictionary::dictionary();
        answer->setObject(names(cls), "InstanceMethod");
        answer->setObject(names(cls->metaClass()), "ClassMethod");
        return answer;
    });
}

rt::Ref<NSData> PGInvocation::inheritList(PGMethod* method)
{
    return guarded("__inheritList", [&]() -> rt::Id {
        rt::Class* cls = rt::classFromString(textArgument(method, 0));
        if (!cls)
            return nullptr;
        auto list = NSMutableArray::array();
        for (; cls; cls = cls->superclass())
            list->addObject(nsstr(cls->name()));
        return list;
    });
}

rt::Ref<NSData> PGInvocation::newObject(PGMethod* method)
{
    return guarded("__newObject", [&]() -> rt::Id {
        std::string className = textArgument(method, 0);
        rt::Class* cls = rt::classFromString(className);
        if (!cls)
            return nullptr;
        rt::Id made = cls->alloc();
        if (!made)
            return nullptr;
        made = rt::send<rt::Id>(made, rt::sel("init"));
        auto key = trackObject(made);
        if (!key)
            return nullptr;
        return objectRecord(className, *key);
    });
}

rt::Ref<NSData> PGInvocation::instance(PGMethod* method)
{
    if (!frameCanInvocate() || !hasTextArgument(method, 0))
        return nullptr;
    caught("__Instance", [&]() -> rt::Id {
        rt::Class* cls = rt::classFromString(textArgument(method, 1));
        if (cls)
            trackObject(cls->alloc(), textArgument(method, 0));
        return nullptr;
    });
    return nullptr;
}

rt::Id PGInvocation::classCall(PGMethod* method, bool throughMetaclass)
{
    rt::Class* cls = rt::classFromString(textArgument(method, 0));
    rt::SEL selector = rt::existingSel(textArgument(method, 1));
    if (!cls || !selector)
        return nullptr;
    // A class answers its class methods and, through its metaclass chain, the root's instance methods.
    rt::Ref<rt::MethodSignature> signature;
    if (throughMetaclass) {
        const rt::Method* found = cls->metaClass()->lookup(selector);
        signature = found ? found->signature() : nullptr;
    } else {
        signature = rt::methodSignatureFor(cls, selector);
    }
    auto invocation = rt::Invocation::withSignature(signature);
    if (!invocation)
        return nullptr;
    invocation->setTarget(rt::Id(cls));
    invocation->setSelector(selector);
    invocation->retainArguments();
    setArgument(rt::dynamicCast<NSArray>(method->getArgumentAtIndex(2)).get(), *invocation);
    invocation->invoke();
    rt::Id answer = returnRecord(*invocation);
    return answer ? answer : emptyRecord();
}

rt::Ref<NSData> PGInvocation::invoke(PGMethod* method)
{
    return guarded("invoke", [&] { return classCall(method, false); });
}

rt::Ref<NSData> PGInvocation::execStatic(PGMethod* method)
{
    return guarded("__execStatic", [&] { return classCall(method, true); });
}

rt::Id PGInvocation::objectExec(const std::string& key, const std::string& name, const NSArray* records)
{
    rt::Id object = objectForKey(key);
    if (!object)
        return nullptr;
    rt::SEL selector = rt::existingSel(name);
    if (!selector || !rt::respondsTo(object, selector))
        return emptyRecord();
    auto invocation = rt::Invocation::withSignature(rt::methodSignatureFor(object.get(), selector));
    if (!invocation)
        return nullptr;
    invocation->setTarget(object);
    invocation->setSelector(selector);
    if (records) {
        invocation->retainArguments();
        setArgument(records, *invocation);
    }
    if (PTDeviceOSInfo::systemVersion() == 1 && rt::classNameOf(object.get()).starts_with("UIAlertView")) {
        // Alert views of that system run on the main queue later; their result does not exist yet,
        // so the page hears null instead of a value read before the call ran.
        dsp::Queue::main().async([invocation] {
            caught("a deferred alert view call", [&]() -> rt::Id {
                invocation->invoke();
                return nullptr;
            });
        });
        return nullptr;
    }
    invocation->invoke();
    return returnRecord(*invocation);
}

rt::Ref<NSData> PGInvocation::exec(PGMethod* method)
{
    return guarded("__exec", [&] {
        return objectExec(textArgument(method, 0), textArgument(method, 1),
            rt::dynamicCast<NSArray>(method->getArgumentAtIndex(2)).get());
    });
}

rt::Ref<NSData> PGInvocation::vornGetAttribute(PGMethod* method)
{
    return guarded("__vornGetAttribute",
        [&] { return objectExec(textArgument(method, 0), textArgument(method, 1), nullptr); });
}

rt::Ref<NSData> PGInvocation::vornSetAttribute(PGMethod* method)
{
    return guarded("__vornSetAttribute", [&]() -> rt::Id {
        std::string name = textArgument(method, 1);
        if (name.empty())
            return emptyRecord();
        if (name[0] >= 'a' && name[0] <= 'z')
            name[0] = static_cast<char>(name[0] - 'a' + 'A');
        return objectExec(textArgument(method, 0), "set" + name + ":",
            rt::dynamicCast<NSArray>(method->getArgumentAtIndex(2)).get());
    });
}

rt::Ref<NSData> PGInvocation::setAttribute(PGMethod*)
{
    return nullptr;
}

rt::Ref<NSData> PGInvocation::getAttribute(PGMethod*)
{
    return nullptr;
}

rt::Ref<NSData> PGInvocation::releaseObject(PGMethod* method)
{
    if (frameCanInvocate()) {
        std::string key = textArgument(method, 0);
        rt::Id released;
        {
            std::lock_guard guard(m_lock);
            if (auto found = m_objTable.find(key); found != m_objTable.end()) {
                // Dropped outside the lock: its dealloc may reach back into the bridge.
                released = std::move(found->second);
                m_objTable.erase(found);
            }
        }
    }
    return resultWithNull();
}

rt::Ref<NSData> PGInvocation::loadDylib(PGMethod*)
{
    // Pages never load libraries or reach symbols of their choosing.
    return resultWithNull();
}

namespace {
// The web view a frame shows: its web engine's view when the engine has one, else the engine.
rt::Id webViewOf(const rt::Ref<H5WEWebEngine>& engine)
{
    if (!engine)
        return nullptr;
    static rt::SEL webview = rt::sel("webview");
    if (rt::respondsTo(engine.get(), webview))
        return rt::send<rt::Id>(engine, webview);
    return engine;
}
} // namespace

rt::Ref<NSData> PGInvocation::currentWebview(PGMethod*)
{
    return guarded("currentWebview", [&]() -> rt::Id {
        auto frame = JSFrameContext();
        rt::Id view = frame ? webViewOf(frame->webEngine()) : nullptr;
        if (!view)
            return nullptr;
        return toJsObjectType(view);
    });
}

rt::Ref<NSData> PGInvocation::getWebviewById(PGMethod* method)
{
    return guarded("getWebviewById", [&]() -> rt::Id {
        auto app = appContext();
        if (!app || !app->appWindow() || !hasTextArgument(method, 0))
            return nullptr;
        auto frame = app->appWindow()->getFrameByID(textArgument(method, 0));
        if (!frame || !frame->webEngine())
            return nullptr;
        rt::Id view = webViewOf(frame->webEngine());
        if (!view)
            return nullptr;
        auto answer = toJsObjectType(view);
        auto key = rt::dynamicCast<NSString>(answer->objectForKey(word("value").get()));
        if (!key)
            return nullptr;
        trackFrameObject(key->utf8(), frame->webEngine());
        std::lock_guard guard(m_lock);
        if (!m_observerFrameClose) {
            rt::Weak<PGInvocation> weakSelf(this);
            m_frameCloseObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
                nsstr(QNDCoreAppFrameDidCloseNotificationKey), nullptr, [weakSelf](NSNotification* note) {
                    if (auto self = weakSelf.lock())
                        self->doFrameClose(note);
                });
            m_observerFrameClose = true;
        }
        return answer;
    });
}

void PGInvocation::doFrameClose(const NSNotification* notification)
{
    auto frame = notification ? rt::dynamicCast<QNDCoreAppFrame>(notification->object()) : nullptr;
    if (!frame || !frame->webEngine())
        return;
    std::vector<rt::Id> released;
    std::lock_guard guard(m_lock);
    for (auto it = m_fastFrameIndexs.begin(); it != m_fastFrameIndexs.end();) {
        if (it->second.get() != frame->webEngine().get()) {
            ++it;
            continue;
        }
        if (auto found = m_objTable.find(it->first); found != m_objTable.end()) {
            released.push_back(std::move(found->second));
            m_objTable.erase(found);
        }
        it = m_fastFrameIndexs.erase(it);
    }
}

namespace {
// The forwarding body of a method a page implements: the call's arguments as records, sent to the
// implementing object's callback.
void forwardCall(const rt::Method& method, rt::Object* self, rt::SEL cmd, void* const* args)
{
    auto* implementer = dynamic_cast<JSImplements*>(self);
    if (!implementer)
        return;
    auto bridge = implementer->bridge();
    if (!bridge)
        return;
    auto message = NSMutableDictionary::dictionary();
    message->setObject(nsstr(rt::selName(cmd)), PGInvocation::word("method"));
    message->setObject(bridge->forwardedArguments(method, args), PGInvocation::word("arguments"));
    bridge->answerKept(implementer->callbackID(), message);
}
} // namespace

rt::Ref<NSData> PGInvocation::implements(PGMethod* method)
{
    return guarded("implements", [&]() -> rt::Id {
        // A page that sends the call (rather than execSync) reads no result: its callback hears why.
        if (answerLeftOutArgument("Invocation.implements", method->arguments().get(), 3, -1))
            return nullptr;
        if (!hasTextArgument(method, 0)) {
            answerBadArgument("Invocation.implements", method->arguments().get(),
                method->getArgumentAtIndex(3), -1, "the object id is missing or not a text");
            return nullptr;
        }
        std::string key = textArgument(method, 0);
        rt::Id tracked = objectForKey(key);
        if (!tracked) {
            auto made = rt::make<JSImplements>();
            made->setCallbackID(textArgument(method, 3));
            made->setBridge(this);
            if (!trackObject(made, key))
                return nullptr;
            tracked = made;
        }
        // Only the bridge's own implementers take forwarding methods: a platform class that gained
        // them would forward for every instance of it, and its instances have no callback.
        if (!rt::dynamicCast<JSImplements>(tracked))
            return nullptr;
        rt::Class* cls = JSImplements::staticClass();
        rt::Protocol* protocol = rt::Protocol::lookup(textArgument(method, 1));
        if (protocol && !cls->conformsTo(protocol))
            cls->addProtocol(protocol);
        if (auto names = rt::dynamicCast<NSArray>(method->getArgumentAtIndex(2))) {
            for (size_t i = 0; i < names->count(); ++i) {
                auto name = rt::dynamicCast<NSString>(names->objectAtIndex(i));
                if (!name || name->utf8().empty())
                    continue;
                rt::SEL selector = rt::sel(name->utf8());
                if (cls->instancesRespondTo(selector))
                    continue;
                std::string types = "v@:@";
                if (protocol) {
                    if (auto optional = protocol->methodFor(selector, true))
                        types = optional->types;
                }
                auto forwarding = std::make_unique<rt::Method>(
                    selector, types, [](rt::Object* self, rt::SEL cmd, void* const* args, void*) {
                        const rt::Method* found = self ? self->isa()->lookup(cmd) : nullptr;
                        if (found)
                            forwardCall(*found, self, cmd, args);
                    });
                if (!rt::MethodSignature::fromTypes(types)) {
                    NSLog("PGInvocation: no method " + name->utf8() + " of types " + types);
                    continue;
                }
                cls->addMethod(std::move(forwarding));
            }
        }
        return objectRecord("JSImplements", key);
    });
}

rt::Ref<NSData> PGInvocation::execCFunction(PGMethod* method)
{
    if (!frameCanInvocate())
        return resultWithNull();
    caught("__execCFunction", [&]() -> rt::Id {
        std::vector<rt::Ref<PGFFIArgument>> arguments;
        std::vector<ffi_type*> types;
        auto records = rt::dynamicCast<NSArray>(method->getArgumentAtIndex(1));
        for (size_t i = 0; records && i < records->count(); ++i) {
            auto entry = rt::dynamicCast<NSDictionary>(records->objectAtIndex(i));
            auto typeText = entry ? rt::dynamicCast<NSString>(entry->objectForKey("type")) : nullptr;
            if (!typeText)
                continue;
            std::string type = typeText->utf8();
            rt::Id value = entry->objectForKey("value");
            auto argument = rt::make<PGFFIArgument>();
            if (type == "object" || type == "string" || type == "null") {
                if (!argument->setTypeEncoding('@'))
                    continue;
                if (type == "object")
                    value = rt::dynamicCast<NSString>(value)
                        ? objectForKey(rt::dynamicCast<NSString>(value)->utf8())
                        : nullptr;
                else if (type == "null")
                    value = nullptr;
                argument->fromValue(value);
            } else if (type == "number" || type == "boolean") {
                if (!argument->setTypeEncoding('i'))
                    continue;
                argument->fromValue(value);
            } else {
                continue; // no code, no libffi type
            }
            types.push_back(argument->ffiType());
            arguments.push_back(argument);
        }
        // A description of one argument and no result; no function is named or called, so a page
        // never reaches a symbol of its choosing.
        ffi_cif cif;
        unsigned count = types.empty() ? 0 : 1;
        if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, count, &ffi_type_void, types.empty() ? nullptr : types.data())
            != FFI_OK)
            NSLog("PGInvocation: no call description for __execCFunction");
        return nullptr;
    });
    return resultWithNull();
}

RT_IMPLEMENT(PGStruct) { }
RT_IMPLEMENT(JSImplements) { }

RT_IMPLEMENT(PGInvocation)
{
    cls.method<&PGInvocation::importClass>("import:")
        .method<&PGInvocation::inheritList>("__inheritList:")
        .method<&PGInvocation::newObject>("__newObject:")
        .method<&PGInvocation::instance>("__Instance:")
        .method<&PGInvocation::invoke>("invoke:")
        .method<&PGInvocation::execStatic>("__execStatic:")
        .method<&PGInvocation::exec>("__exec:")
        .method<&PGInvocation::vornGetAttribute>("__vornGetAttribute:")
        .method<&PGInvocation::vornSetAttribute>("__vornSetAttribute:")
        .method<&PGInvocation::setAttribute>("setAttribute:")
        .method<&PGInvocation::getAttribute>("getAttribute:")
        .method<&PGInvocation::releaseObject>("__release:")
        .method<&PGInvocation::loadDylib>("__loadDylib:")
        .method<&PGInvocation::currentWebview>("currentWebview:")
        .method<&PGInvocation::getWebviewById>("getWebviewById:")
        .method<&PGInvocation::implements>("implements:")
        .method<&PGInvocation::execCFunction>("__execCFunction:");
}
