// The root class "NSObject" and the runtime's own classes.
#include "platform/runtime/Block.h"
#include "platform/runtime/Declare.h"
#include "platform/runtime/Invocation.h"
#include "platform/runtime/Message.h"

namespace rt {

namespace {
Class* classOf(Object* self)
{
    return self->isa()->instanceSide();
}
Class* superclassOf(Object* self)
{
    return self->isa()->instanceSide()->superclass();
}
bool isKindOfClass(Object* self, Class* cls)
{
    return cls && self->isa()->isSubclassOf(cls->instanceSide()) && !self->isa()->isMetaClass();
}
bool isMemberOfClass(Object* self, Class* cls)
{
    return cls && self->isa() == cls;
}
bool respondsToSelector(Object* self, SEL s)
{
    return s && self->isa()->lookup(s) != nullptr;
}
bool conformsToProtocol(Object* self, Protocol* protocol)
{
    return self->isa()->conformsTo(protocol);
}
Ref<Object> selfOf(Object* self)
{
    return Ref<Object>(self);
}
Ref<Object> initOf(Object* self)
{
    return Ref<Object>(self);
}
Ref<Object> noForwardingTarget(Object*, SEL)
{
    return nullptr;
}

// Class side: the receiver is the class object.
Ref<Object> allocOf(Class* self)
{
    return self->instanceSide()->alloc();
}
Ref<Object> newOf(Class* self)
{
    Id made = self->instanceSide()->alloc();
    return send<Id>(made, sel("init"));
}
Class* classSelf(Class* self)
{
    return self->instanceSide();
}
Class* classSuperclass(Class* self)
{
    return self->instanceSide()->superclass();
}
bool instancesRespond(Class* self, SEL s)
{
    return s && self->instanceSide()->instancesRespondTo(s);
}
bool isSubclassOfClass(Class* self, Class* other)
{
    return other && self->instanceSide()->isSubclassOf(other->instanceSide());
}
bool classConforms(Class* self, Protocol* protocol)
{
    return self->instanceSide()->conformsTo(protocol);
}
Ref<MethodSignature> instanceSignatureFor(Class* self, SEL s)
{
    const Method* method = self->instanceSide()->lookup(s);
    return method ? method->signature() : nullptr;
}
} // namespace

RT_IMPLEMENT(Object)
{
    cls.method<&classOf>("class")
        .method<&superclassOf>("superclass")
        .method<&isKindOfClass>("isKindOfClass:")
        .method<&isMemberOfClass>("isMemberOfClass:")
        .method<&respondsToSelector>("respondsToSelector:")
        .method<&conformsToProtocol>("conformsToProtocol:")
        .method<&Object::hash>("hash")
        .method<&Object::isEqual>("isEqual:")
        .method<&selfOf>("self")
        .method<&initOf>("init")
        .method<&noForwardingTarget>("forwardingTargetForSelector:")
        .method<&methodSignatureFor>("methodSignatureForSelector:");

    // Class side: each function receives the class the message went to.
    cls.classMethod<&allocOf>("alloc")
        .classMethod<&newOf>("new")
        .classMethod<&classSelf>("class")
        .classMethod<&classSuperclass>("superclass")
        .classMethod<&instancesRespond>("instancesRespondToSelector:")
        .classMethod<&isSubclassOfClass>("isSubclassOfClass:")
        .classMethod<&classConforms>("conformsToProtocol:")
        .classMethod<&instanceSignatureFor>("instanceMethodSignatureForSelector:");
}

RT_IMPLEMENT(Protocol) { }
RT_IMPLEMENT(Block) { }
RT_IMPLEMENT(MethodSignature) { }
RT_IMPLEMENT(Invocation) { }

} // namespace rt
