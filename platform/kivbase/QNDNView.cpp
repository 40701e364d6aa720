#include "platform/kivbase/QNDNView.h"

rt::Ref<QNDNView> QNDNView::initWithOptions(const NSDictionary* options)
{
    setOptions(options);
    return rt::Ref<QNDNView>(this);
}

rt::Ref<QNDNView> QNDNView::initWithFrame(CGRect frame, const NSDictionary* options, const rt::Id& context)
{
    setFrame(frame);
    setJSContext(context);
    return initWithOptions(options);
}

rt::Ref<NSString> QNDNView::identity() const
{
    std::lock_guard guard(m_lock);
    return m_identity;
}

void QNDNView::setIdentity(rt::Ref<NSString> identity)
{
    std::lock_guard guard(m_lock);
    m_identity = std::move(identity);
}

rt::Ref<NSString> QNDNView::viewUUID() const
{
    std::lock_guard guard(m_lock);
    return m_uuid;
}

void QNDNView::setViewUUID(rt::Ref<NSString> uuid)
{
    std::lock_guard guard(m_lock);
    m_uuid = std::move(uuid);
}

rt::Ref<NSString> QNDNView::viewName() const
{
    std::lock_guard guard(m_lock);
    return m_name;
}

void QNDNView::setViewName(rt::Ref<NSString> name)
{
    std::lock_guard guard(m_lock);
    m_name = std::move(name);
}

rt::Ref<NSDictionary> QNDNView::options() const
{
    std::lock_guard guard(m_lock);
    return m_options;
}

void QNDNView::setOptions(const NSDictionary* options)
{
    auto copy = options ? rt::Ref<NSDictionary>(options->mutableCopy()) : nullptr;
    auto style = H5WebviewStyle::read(copy.get());
    {
        std::lock_guard guard(m_lock);
        m_options = copy;
        m_style = style;
    }
    if (style.background)
        setBackgroundColor(style.background);
    if (style.opacity)
        setAlpha(*style.opacity);
}

H5WebviewStyle QNDNView::style() const
{
    std::lock_guard guard(m_lock);
    return m_style;
}

rt::Ref<NSString> QNDNView::parent() const
{
    std::lock_guard guard(m_lock);
    return m_parent;
}

void QNDNView::setParent(rt::Ref<NSString> frameID)
{
    std::lock_guard guard(m_lock);
    m_parent = std::move(frameID);
}

rt::Ref<NSString> QNDNView::jsCallbackId() const
{
    std::lock_guard guard(m_lock);
    return m_jsCallbackId;
}

void QNDNView::setJsCallbackId(rt::Ref<NSString> callbackId)
{
    std::lock_guard guard(m_lock);
    m_jsCallbackId = std::move(callbackId);
}

void QNDNView::layoutInContainer(CGRect container)
{
    setFrame(style().layoutRect(container));
    // Placing it is laying it out: the hook runs now, not only in the next pass of a window.
    setNeedsLayout();
    layoutIfNeeded();
}

void QNDNView::layoutSubviews()
{
    onLayout_();
}

namespace {
void runLayoutHook(QNDNView* self)
{
    self->onLayout_();
}
} // namespace

RT_IMPLEMENT(QNDNView)
{
    cls.method<&QNDNView::initWithOptions>("initWithOptions:");
    cls.method<&QNDNView::identity>("identity");
    cls.method<&QNDNView::setIdentity>("setIdentity:");
    cls.method<&QNDNView::viewUUID>("viewUUID");
    cls.method<&QNDNView::setViewUUID>("setViewUUID:");
    cls.method<&QNDNView::viewName>("viewName");
    cls.method<&QNDNView::setViewName>("setViewName:");
    cls.method<&QNDNView::options>("options");
    cls.method<&QNDNView::setOptions>("setOptions:");
    cls.method<&QNDNView::JSContext>("JSContext");
    cls.method<&QNDNView::setJSContext>("setJSContext:");
    cls.method<&QNDNView::belongTo>("belongTo");
    cls.method<&QNDNView::setBelongTo>("setBelongTo:");
    cls.method<&QNDNView::parent>("parent");
    cls.method<&QNDNView::setParent>("setParent:");
    cls.method<&QNDNView::jsCallbackId>("jsCallbackId");
    cls.method<&QNDNView::setJsCallbackId>("setJsCallbackId:");
    cls.method<&runLayoutHook>("onLayout_");
}
