// The editor tests' shared delegate probe, registered once for the whole test program.
#include "editor/EditorScreens_test.h"

#include "platform/dispatch/Queue.h"

void editor_test::EditorDelegateProbe::didFinish(const rt::Id&, const rt::Id& edit)
{
    finishes.push_back(rt::dynamicCast<KWPhotoEdit>(edit));
    onMain.push_back(dsp::Queue::main().isCurrent());
}

RT_IMPLEMENT(editor_test::EditorDelegateProbe)
{
    cls.method<&editor_test::EditorDelegateProbe::didCancel>("kw_PhotoEditingControllerDidCancel:");
    cls.method<&editor_test::EditorDelegateProbe::didFinish>("kw_PhotoEditingController:didFinishPhotoEdit:");
}
