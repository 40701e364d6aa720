// A weex page calling the class of a compiled typed-script module through JZZYLProxyModule.
// Synchronous answers print at once; the asynchronous answer starts the callback step, so the
// lines come in one order.
var zyl = weex.requireModule("JZZYLProxyModule");
function sync(label, request) {
    var answer = zyl.invokeSync(request);
    console.log(label, JSON.stringify(answer));
    return answer;
}
var made = sync("construct", { class: "E2EScriptCounter", name: "initWithStart", params: [10], method: [{}] });
var id = made.params;
console.log("id is a number", typeof id === "number");
sync("static", { class: "E2EScriptCounter", name: "twice", params: [21], method: [{}] });
var sum = zyl.invokeSync({ id: id, name: "add", params: [1, 2], method: [{}, {}] });
console.log("instance", JSON.stringify(sum));
sync("set", { id: id, name: "label", type: "setter", params: ["hello"], method: [{}] });
sync("get label", { id: id, name: "label" });
sync("get total", { id: id, name: "total" });
// The errors a page can reach.
sync("no name", { params: [] });
sync("bad params", { name: "add", params: {} });
sync("bad method", { name: "add", params: [], method: "m" });
sync("no instance", { id: "999999", name: "total" });
sync("no property", { id: id, name: "missing" });
sync("throws", { id: id, name: "explode", params: [] });
sync("missing plug-in", { class: "Gone", name: "a", params: [], moduleName: "mod" });
sync("missing module", { class: "Gone", name: "a", params: [], moduleName: "mod", moduleType: "built-in" });
sync("engine class", { class: "JZZYLProxyModule", name: "getInstanceId", params: [] });
// Byte buffers: the method writes into the page's buffer; a typed array comes back over the
// instance's own bytes, so what the page writes there the method reads.
console.log("wrappers", typeof ArrayBufferWrapper, typeof TypedArrayWrapper);
(function () {
    var buffer = new ArrayBuffer(4);
    var stamped = zyl.invokeSync({ id: id, name: "stamp",
        params: [{ __type__: "ArrayBuffer", value: new ArrayBufferWrapper(buffer) }], method: [{}] });
    console.log("stamp", stamped.params, Array.prototype.join.call(new Uint8Array(buffer), ","));
    var bytes = zyl.invokeSync({ id: id, name: "bytes", params: [] }).params;
    console.log("bytes", bytes instanceof Uint8Array, Array.prototype.join.call(bytes, ","));
    bytes[0] = 50;
    console.log("sum", zyl.invokeSync({ id: id, name: "sumBytes", params: [] }).params);
})();
// The text codecs over the same wrappers: an encoded text comes back as a Uint8Array, and the
// decoder reads a whole buffer or exactly the bytes a view covers.
console.log("codecs", typeof KivTextDecoder, typeof KivTextEncoder);
(function () {
    var encoded = KivTextEncoder.encode("h\u00e9llo, \u4e16\u754c");
    console.log("encode", encoded instanceof Uint8Array, encoded.length, Array.prototype.join.call(encoded.subarray(0, 3), ","));
    console.log("decode", KivTextDecoder.decode(new ArrayBufferWrapper(encoded.buffer), "UTF-8"));
    console.log("decode view", KivTextDecoder.decodeTypedArray(new TypedArrayWrapper(encoded.subarray(8)), "utf8"));
    console.log("gbk", KivTextDecoder.decodeTypedArray(new TypedArrayWrapper(new Uint8Array([0xC4, 0xE3, 0xBA, 0xC3])), "gbk"));
    console.log("label", KivTextDecoder.decode(new ArrayBufferWrapper(encoded.buffer), "Latin1"));
    console.log("no text", KivTextEncoder.encode());
})();
zyl.invokeAsync({ id: id, name: "fetch", params: ["data"], method: [{}] }, function (answer, keep) {
    console.log("async", JSON.stringify(answer), keep);
    var calls = 0;
    zyl.invokeSync({ id: id, name: "notify", params: [7], method: [{ type: "ZYLCallback", name: "cb" }],
        keepAlive: true }, function (message, keep) {
        calls += 1;
        console.log("callback", calls, JSON.stringify(message), keep);
    });
});
console.log("bundle done");
