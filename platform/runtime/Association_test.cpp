#include "platform/runtime/Association.h"
#include "platform/runtime/Declare.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Counts the live instances, so a test sees exactly when an attached value is let go.
class AttachedValue final : public rt::Object {
    RT_CLASS(AttachedValue, rt::Object)
public:
    AttachedValue() { ++s_live; }
    ~AttachedValue() override { --s_live; }
    rt::Ref<AttachedValue> copy() const
    {
        auto made = rt::make<AttachedValue>();
        made->m_copied = true;
        return made;
    }
    bool copied() const { return m_copied; }
    static inline std::atomic<int> s_live { 0 };

private:
    bool m_copied { false };
};

class AttachedHost final : public rt::Object {
    RT_CLASS(AttachedHost, rt::Object)
};

// Attaches a value to itself while it deallocates: the value must still be let go.
class AttachingInDealloc final : public rt::Object {
    RT_CLASS(AttachingInDealloc, rt::Object)
protected:
    void dealloc() override;
};

const char kFirstKey = 0;
const char kSecondKey = 0;

void AttachingInDealloc::dealloc()
{
    rt::setAssociatedObject(this, &kFirstKey, rt::make<AttachedValue>(), rt::AssociationPolicy::Retain);
}

} // namespace

RT_IMPLEMENT(AttachedValue)
{
    cls.method<&AttachedValue::copy>("copy");
}
RT_IMPLEMENT(AttachedHost) { }
RT_IMPLEMENT(AttachingInDealloc) { }

TEST(Associations, SetGetReplaceAndRemoveByKey)
{
    auto host = rt::make<AttachedHost>();
    auto first = rt::make<AttachedValue>();
    auto second = rt::make<AttachedValue>();
    EXPECT_EQ(rt::getAssociatedObject(host.get(), &kFirstKey), nullptr);
    rt::setAssociatedObject(host.get(), &kFirstKey, first, rt::AssociationPolicy::RetainNonatomic);
    rt::setAssociatedObject(host.get(), &kSecondKey, second, rt::AssociationPolicy::Retain);
    EXPECT_EQ(rt::getAssociatedObject(host.get(), &kFirstKey), first);
    EXPECT_EQ(rt::getAssociatedObject(host.get(), &kSecondKey), second);
    // Another object under the same key holds nothing.
    auto other = rt::make<AttachedHost>();
    EXPECT_EQ(rt::getAssociatedObject(other.get(), &kFirstKey), nullptr);

    rt::setAssociatedObject(host.get(), &kFirstKey, second, rt::AssociationPolicy::Retain);
    EXPECT_EQ(rt::getAssociatedObject(host.get(), &kFirstKey), second);
    rt::setAssociatedObject(host.get(), &kFirstKey, nullptr, rt::AssociationPolicy::Retain);
    EXPECT_EQ(rt::getAssociatedObject(host.get(), &kFirstKey), nullptr);
    EXPECT_EQ(rt::getAssociatedObject(host.get(), &kSecondKey), second);

    rt::removeAssociatedObjects(host.get());
    EXPECT_EQ(rt::getAssociatedObject(host.get(), &kSecondKey), nullptr);
}

TEST(Associations, PoliciesDecideWhatTheObjectKeeps)
{
    struct Case {
        rt::AssociationPolicy policy;
        bool keepsAlive;
        bool copies;
    };
    const Case cases[] = {
        { rt::AssociationPolicy::Assign, false, false },
        { rt::AssociationPolicy::RetainNonatomic, true, false },
        { rt::AssociationPolicy::Retain, true, false },
        { rt::AssociationPolicy::CopyNonatomic, true, true },
        { rt::AssociationPolicy::Copy, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.policy));
        const int before = AttachedValue::s_live;
        auto host = rt::make<AttachedHost>();
        {
            auto value = rt::make<AttachedValue>();
            rt::setAssociatedObject(host.get(), &kFirstKey, value, c.policy);
            auto read = rt::dynamicCast<AttachedValue>(rt::getAssociatedObject(host.get(), &kFirstKey));
            ASSERT_TRUE(read);
            EXPECT_EQ(read == value, !c.copies);
            EXPECT_EQ(read->copied(), c.copies);
        }
        // The caller's reference is gone: only the object's hold remains.
        auto read = rt::getAssociatedObject(host.get(), &kFirstKey);
        EXPECT_EQ(bool(read), c.keepsAlive);
        read = nullptr;
        EXPECT_EQ(AttachedValue::s_live, before + (c.keepsAlive ? 1 : 0));
        // Dying, the object lets its values go.
        host = nullptr;
        EXPECT_EQ(AttachedValue::s_live, before);
    }
}

TEST(Associations, ValueAttachedDuringDeallocIsReleased)
{
    const int before = AttachedValue::s_live;
    rt::make<AttachingInDealloc>();
    EXPECT_EQ(AttachedValue::s_live, before);
}
