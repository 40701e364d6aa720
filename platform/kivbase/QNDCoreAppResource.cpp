#include "platform/kivbase/H5WEWebEngine.h"

namespace {

// The page library the engine injects into every page (kind 1). Pages reach plug-ins through
// `vorn.bridge`; native answers come back through `vorn.bridge.callbackFromNative`.
//
// Message texts (page to native) are JSON arrays: [feature, method, [arguments...]]. A batch fetched
// through `__webkin__.bridge.nativecomm()` is a JSON array of such messages.
//
// Synchronous result data (native to page) is a text: "" or "undefined:" (undefined), "null:",
// "true", "false", "string:" followed by the text, "number:" followed by a JSON number, "json:"
// followed by a JSON value; any other text is returned as it is.
//
// Answers (native to page) are callbackFromNative(id, result, text...): the result record, and for
// a text answer (its record names "textField") the new text as one or more strings, or in the
// record's "text" field when none follow. It returns false for an id this page never made (an answer
// misaddressed by its call's arguments), true otherwise.
constexpr const char* kPageLibrary = R"JS((function () {
  if (window.vorn && window.vorn.isReady) { return; }
  var callbacks = {};
  var nextId = 0;
  var queue = [];
  function post(message) {
    if (typeof __jz_vorn_Command_ === 'function') { __jz_vorn_Command_(JSON.stringify(message)); }
    else { queue.push(message); }
  }
  // The text so far of each callback id's run of text answers.
  var texts = Object.create(null);
  // A text answer brings only its new text (after the result, or in result.text); the page sees
  // the whole text so far in result.message[result.textField], unless result.textIncomplete says
  // that it ends inside a character. Any other answer ends the run.
  function joinText(id, result, args, wanted) {
    var field = result && result.textField;
    var text = texts[id] || '';
    delete texts[id];
    if (!wanted || typeof field !== 'string') { return; }
    if (args.length > 2) { for (var i = 2; i < args.length; i += 1) { text += args[i]; } }
    else if (typeof result.text === 'string') { text += result.text; }
    if (result.keepCallback) { texts[id] = text; }
    var shown = !result.textIncomplete && result.message && typeof result.message === 'object';
    delete result.textField;
    delete result.textIncomplete;
    delete result.text;
    if (shown) { result.message[field] = text; }
  }
  function decode(data) {
    if (typeof data !== 'string' || data === '' || data === 'undefined:') { return undefined; }
    if (data === 'null:') { return null; }
    if (data === 'true') { return true; }
    if (data === 'false') { return false; }
    // startsWith, not indexOf: a long answer is not searched through for a tag it does not begin with.
    if (data.startsWith('json:')) { return JSON.parse(data.substring(5)); }
    if (data.startsWith('string:')) { return data.substring(7); }
    if (data.startsWith('number:')) { return Number(data.substring(7)); }
    return data;
  }
  // A callback handed to a call is named by that call in what a timed-out run reports, wherever
  // in the arguments it stands (a dialog's sits in its parameter list). The walk is bounded:
  // nothing deeper than four levels, and no more than 256 values, is looked at.
  function nameCallbacks(feature, method, args) {
    var budget = 256;
    function note(value, depth) {
      if (budget <= 0) { return; }
      budget -= 1;
      if (typeof value === 'string') {
        if (value.length <= 32 && Object.prototype.hasOwnProperty.call(callbacks, value) && !callbacks[value].call) {
          callbacks[value].call = [feature, method];
        }
        return;
      }
      if (depth >= 4 || !value || typeof value !== 'object') { return; }
      if (Array.isArray(value)) {
        for (var i = 0; i < value.length && budget > 0; i++) { note(value[i], depth + 1); }
        return;
      }
      for (var key in value) {
        if (budget <= 0) { return; }
        if (Object.prototype.hasOwnProperty.call(value, key)) { note(value[key], depth + 1); }
      }
    }
    note(args, 0);
  }
  // Whether this page made the callback id: it holds it, or forgot it after its last answer.
  function madeHere(id) {
    if (typeof id !== 'string' || id.substring(0, 8) !== 'vorn_cb_') { return false; }
    var n = Number(id.substring(8));
    return n >= 1 && n <= nextId && String(n) === id.substring(8);
  }
  var bridge = {
    callbackId: function (onSuccess, onFail, keep) {
      nextId += 1;
      var id = 'vorn_cb_' + nextId;
      callbacks[id] = { success: onSuccess, fail: onFail, keep: !!keep };
      return id;
    },
    exec: function (feature, method, args, onSuccess, onFail) {
      var id = bridge.callbackId(onSuccess, onFail, false);
      callbacks[id].call = [feature, method];
      nameCallbacks(feature, method, args);
      post([feature, method, [id].concat(args || [])]);
      return id;
    },
    send: function (feature, method, args) {
      nameCallbacks(feature, method, args);
      post([feature, method, args || []]);
    },
    execSync: function (feature, method, args) {
      if (typeof __jz__vornGo !== 'function') { return undefined; }
      return decode(__jz__vornGo(JSON.stringify([feature, method, args || []])));
    },
    callbackFromNative: function (id, result) {
      var entry = callbacks[id];
      joinText(id, result, arguments, !!entry);
      if (!entry) { return madeHere(id); }
      var keep = entry.keep || !!(result && result.keepCallback);
      if (!keep) { delete callbacks[id]; }
      var ok = !!result && result.status === 1;
      var fn = ok ? entry.success : entry.fail;
      if (typeof fn === 'function') {
        try { fn(result ? result.message : undefined, keep); }
        catch (e) { if (window.console) { console.error('vorn callback ' + id + ' threw: ' + e); } }
      }
      return true;
    },
    pendingCallbacks: function () {
      var count = 0;
      for (var id in callbacks) { if (!callbacks[id].keep) { count += 1; } }
      return count;
    },
    pendingCalls: function () { return calls(false); },
    keptCalls: function () { return calls(true); }
  };
  // The callbacks that wait for a one-time answer (kept false) or listen for good (kept true), as
  // [id, feature, method] of the call each went with ('' and '' for none).
  function calls(kept) {
    var out = [];
    for (var id in callbacks) {
      var call = callbacks[id].call || ['', ''];
      if (callbacks[id].keep === kept) { out.push([id, call[0], call[1]]); }
    }
    return out;
  }
  // Push messages reach a listener's kept callback: the push plug-in evaluates
  // vorn.push.__Mkey__Push__.execCallback_Push(callbackId, type, message) in the listener's page.
  var push = { __Mkey__Push__: { execCallback_Push: function (id, type, message) {
    var entry = callbacks[id];
    if (!entry || typeof entry.success !== 'function') { return; }
    try { entry.success(message, type); }
    catch (e) { if (window.console) { console.error('vorn push callback ' + id + ' threw: ' + e); } }
  } } };
  window.vorn = { bridge: bridge, push: push, isReady: true };
  window.__webkin__ = { bridge: { nativecomm: function () {
    if (!queue.length) { return ''; }
    var text = JSON.stringify(queue);
    queue = [];
    return text;
  } } };
})();)JS";

} // namespace

rt::Ref<QNDJsFramework> QNDCoreAppResource::getJsFramewrokWithKind(int kind)
{
    if (kind != 1)
        return nullptr;
    static const rt::Ref<QNDJsFramework> library = rt::make<QNDJsFramework>(1, nsstr(kPageLibrary));
    return library;
}

RT_IMPLEMENT(QNDJsFramework)
{
    cls.method<&QNDJsFramework::kind>("kind");
    cls.method<&QNDJsFramework::res>("res");
}

RT_IMPLEMENT(QNDCoreAppResource)
{
    cls.classMethod<&QNDCoreAppResource::getJsFramewrokWithKind>("getJsFramewrokWithKind:");
}
