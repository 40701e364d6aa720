// The engine stand-in's own echo view, beside its echo plug-in: a native view that pages create
// through the window plug-in's "extends" types and call by its uuid. It answers through the object
// that speaks for it (`JSContext`, a plug-in) on the callback id it was created with:
//     echo:   value   kept success answer {"uuid", "identity", "name", "value"}
// It is no part of the system's views.
#pragma once

#include "platform/kivbase/QNDNView.h"

class QNDEchoView final : public QNDNView {
    RT_CLASS(QNDEchoView, QNDNView)
public:
    QNDEchoView() = default;
    void echo(rt::Object* value);
};
