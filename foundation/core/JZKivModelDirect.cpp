// JSON text to models without the platform's JSON tree. The text is read by the platform's own JSON
// reader (the same grammar, limits and numbers) into a flat array of nodes with interned keys, and
// models are filled from the nodes. Building and freeing a tree of dictionaries (each a vector plus
// a hash index, every key and value an object) cost more than the mapping itself.
//
// Only what gives the same models as the dictionary path is filled directly: objects of classes
// without a hook that needs the dictionary, key paths, key lists or callback properties, without a
// repeated key; nested models and arrays of models of such classes. Anything else becomes the very
// value the platform reader would have made (materialize) and goes through the dictionary path.
#include "foundation/core/JZKivModelDirect.h"
#include "foundation/core/JZKivModelAccessors.h"

#include "platform/base/JSONText.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/Unicode.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

namespace zyl::model {

namespace {

enum class NodeKind : uint8_t { Null, False, True, Integer, Unsigned, Double, String, Key, Array, Object };

struct Node {
    NodeKind kind { NodeKind::Null };
    // An object with a key more than once (its dictionary keeps the first place and the last value).
    bool repeatedKey { false };
    // String: offset and length in the text pool; Key: key id; Array, Object: first child and count.
    uint32_t first { 0 };
    uint32_t count { 0 };
    union {
        long long integer;
        unsigned long long unsignedInteger;
        double number;
    };
    Node()
        : integer { 0 }
    {
    }
};

// The reader's builder: values are node indices (initialised, as the reader declares values before
// it fills them).
struct NodeIndex {
    uint32_t index { 0 };
};

class Tree final {
public:
    using Value = NodeIndex;

    explicit Tree(size_t textSize)
    {
        m_nodes.reserve(textSize / 6 + 16);
        m_children.reserve(textSize / 6 + 16);
        m_pool.reserve(textSize / 2 + 16);
    }

    Value string(std::u16string&& text)
    {
        Node node;
        node.kind = NodeKind::String;
        node.first = static_cast<uint32_t>(m_pool.size());
        node.count = static_cast<uint32_t>(text.size());
        m_pool.append(text);
        return add(node);
    }
    Value key(std::u16string&& text)
    {
        auto [found, added] = m_keyIds.try_emplace(std::move(text), static_cast<uint32_t>(m_keys.size()));
        if (added) {
            m_keys.push_back(&found->first);
            m_seen.push_back(0);
        }
        Node node;
        node.kind = NodeKind::Key;
        node.first = found->second;
        return add(node);
    }
    Value boolean(bool value)
    {
        Node node;
        node.kind = value ? NodeKind::True : NodeKind::False;
        return add(node);
    }
    Value null() { return add(Node()); }
    Value integer(long long value)
    {
        Node node;
        node.kind = NodeKind::Integer;
        node.integer = value;
        return add(node);
    }
    Value unsignedInteger(unsigned long long value)
    {
        Node node;
        node.kind = NodeKind::Unsigned;
        node.unsignedInteger = value;
        return add(node);
    }
    Value number(double value)
    {
        Node node;
        node.kind = NodeKind::Double;
        node.number = value;
        return add(node);
    }
    template <class It> Value array(It first, It last) { return container(NodeKind::Array, first, last); }
    template <class It> Value object(It first, It last)
    {
        Value made = container(NodeKind::Object, first, last);
        // A stamp per object: a key seen twice under one stamp repeats.
        ++m_stamp;
        for (It it = first; it != last; it += 2) {
            uint32_t id = m_nodes[it->index].first;
            if (m_seen[id] == m_stamp) {
                m_nodes[made.index].repeatedKey = true;
                break;
            }
            m_seen[id] = m_stamp;
        }
        return made;
    }

    const Node& node(uint32_t index) const { return m_nodes[index]; }
    uint32_t child(const Node& node, uint32_t i) const { return m_children[node.first + i]; }
    const std::u16string& keyText(uint32_t id) const { return *m_keys[id]; }
    size_t keyCount() const { return m_keys.size(); }
    std::u16string text(const Node& node) const { return m_pool.substr(node.first, node.count); }

    // The value the platform reader would have made of this node.
    rt::Id materialize(uint32_t index) const
    {
        const Node& node = m_nodes[index];
        switch (node.kind) {
        case NodeKind::Null:
            return NSNull::null();
        case NodeKind::False:
        case NodeKind::True: {
            static const rt::Ref<NSNumber> yes = NSNumber::numberWithBool(true);
            static const rt::Ref<NSNumber> no = NSNumber::numberWithBool(false);
            return node.kind == NodeKind::True ? yes : no;
        }
        case NodeKind::Integer:
            return NSNumber::numberWithLongLong(node.integer);
        case NodeKind::Unsigned:
            return NSNumber::numberWithUnsignedLongLong(node.unsignedInteger);
        case NodeKind::Double:
            return NSNumber::numberWithDouble(node.number);
        case NodeKind::String:
            return rt::make<NSString>(text(node));
        case NodeKind::Key:
            return rt::make<NSString>(keyText(node.first));
        case NodeKind::Array: {
            std::vector<rt::Id> items;
            items.reserve(node.count);
            for (uint32_t i = 0; i < node.count; ++i)
                items.push_back(materialize(child(node, i)));
            return rt::make<NSArray>(std::move(items));
        }
        case NodeKind::Object: {
            std::vector<NSDictionary::Entry> entries;
            entries.reserve(node.count / 2);
            for (uint32_t i = 0; i + 1 < node.count; i += 2)
                entries.emplace_back(materialize(child(node, i)), materialize(child(node, i + 1)));
            return rt::make<NSDictionary>(std::move(entries));
        }
        }
        return nullptr;
    }

private:
    Value add(const Node& node)
    {
        m_nodes.push_back(node);
        return { static_cast<uint32_t>(m_nodes.size() - 1) };
    }
    template <class It> Value container(NodeKind kind, It first, It last)
    {
        Node node;
        node.kind = kind;
        node.first = static_cast<uint32_t>(m_children.size());
        node.count = static_cast<uint32_t>(last - first);
        for (It it = first; it != last; ++it)
            m_children.push_back(it->index);
        return add(node);
    }

    std::vector<Node> m_nodes;
    std::vector<uint32_t> m_children;
    std::u16string m_pool;
    std::unordered_map<std::u16string, uint32_t> m_keyIds;
    std::vector<const std::u16string*> m_keys;
    std::vector<uint64_t> m_seen;
    uint64_t m_stamp { 0 };
};

bool noJSONValueIsKindOf(const rt::Class* cls)
{
    for (const rt::Class* made : { NSString::staticClass(), NSNumber::staticClass(), NSNull::staticClass(),
             NSArray::staticClass(), NSDictionary::staticClass() }) {
        if (made->isSubclassOf(cls))
            return false;
    }
    return true;
}

// Fills models from one tree; class plans are made once per call.
class Filler final {
public:
    explicit Filler(const Tree& tree)
        : m_tree { tree }
    {
    }

    // jzZYL_modelWithDictionary of an object node.
    rt::Id modelWithObject(rt::Class* cls, uint32_t index)
    {
        cls = cls->instanceSide();
        auto meta = JZKivModelMeta::metaWithClass(cls);
        if (meta && meta->_hasCustomClassFromDictionary)
            return jzZYL_modelWithDictionary(cls, m_tree.materialize(index).get());
        rt::Id made = newInstance(cls);
        if (!made || !fill(made.get(), index))
            return nullptr;
        return made;
    }

    // jzZYL_modelSetWithDictionary of an object node.
    bool fill(rt::Object* model, uint32_t index)
    {
        const Node& object = m_tree.node(index);
        Plan* plan = planFor(model->isa());
        if (!plan || object.repeatedKey)
            return jzZYL_modelSetWithDictionary(model, m_tree.materialize(index).get());
        for (uint32_t i = 0; i + 1 < object.count; i += 2) {
            uint32_t keyId = m_tree.node(m_tree.child(object, i)).first;
            for (JZKivModelPropertyMeta* property = plan->head(m_tree, keyId); property;
                 property = property->_next) {
                if (property->_setterMethod)
                    setProperty(model, *property, m_tree.child(object, i + 1));
            }
        }
        return true;
    }

private:
    struct Plan {
        rt::Ref<JZKivModelMeta> meta;
        // Per key id: the chain head, or unresolved.
        std::vector<JZKivModelPropertyMeta*> heads;
        std::vector<bool> resolved;

        JZKivModelPropertyMeta* head(const Tree& tree, uint32_t keyId)
        {
            if (heads.size() <= keyId) {
                heads.resize(tree.keyCount(), nullptr);
                resolved.resize(tree.keyCount(), false);
            }
            if (!resolved[keyId]) {
                auto found = meta->_mapper.find(tree.keyText(keyId));
                heads[keyId] = found == meta->_mapper.end() ? nullptr : found->second;
                resolved[keyId] = true;
            }
            return heads[keyId];
        }
    };

    // The plan of a class whose models fill directly, nullptr for one that needs its dictionary.
    Plan* planFor(rt::Class* cls)
    {
        auto [slot, added] = m_plans.try_emplace(cls);
        if (!added)
            return slot->second.get();
        auto meta = JZKivModelMeta::metaWithClass(cls);
        if (!meta || meta->_keyMappedCount == 0 || meta->_hasCustomWillTransformFromDictionary
            || meta->_hasCustomTransformFromDictionary || !meta->_keyPathPropertyMetas.empty()
            || !meta->_multiKeysPropertyMetas.empty())
            return nullptr;
        for (const auto& property : meta->_allPropertyMetas) {
            if (property->_clsHasCallbackProperty || (property->_cls && property->_cls == callbackClass()))
                return nullptr;
        }
        slot->second = std::make_unique<Plan>();
        slot->second->meta = std::move(meta);
        return slot->second.get();
    }

    // A class whose instances are made and filled straight from an object node, as the dictionary
    // path would make them (no class hook, not a script kind, nothing a JSON value is a kind of).
    bool fillsDirectly(const rt::Class* cls)
    {
        if (!cls || cls->name() == "ZYLJSONObject" || cls->name() == "ZYLCallback")
            return false;
        auto [slot, added] = m_directClasses.try_emplace(cls, false);
        if (added)
            slot->second = noJSONValueIsKindOf(cls);
        return slot->second;
    }

    // C numbers from integers, and floating or boolean ones from fractions, as the number rule and
    // NSNumber's conversions give them, without boxing; false for anything else.
    static bool setCNumber(rt::Object* model, const JZKivModelPropertyMeta& meta, const Node& value)
    {
        auto finite = [](auto number) { return std::isfinite(number) ? number : 0; };
        if (value.kind == NodeKind::Integer) {
            long long n = value.integer;
            switch (meta.kind()) {
            case JZKivEncodingTypeBool:
                return setScalar<bool>(meta, model, n != 0), true;
            case JZKivEncodingTypeInt8:
                return setScalar<signed char>(meta, model, static_cast<signed char>(n)), true;
            case JZKivEncodingTypeUInt8:
                return setScalar<unsigned char>(meta, model, static_cast<unsigned char>(n)), true;
            case JZKivEncodingTypeInt16:
                return setScalar<short>(meta, model, static_cast<short>(n)), true;
            case JZKivEncodingTypeUInt16:
                return setScalar<unsigned short>(meta, model, static_cast<unsigned short>(n)), true;
            case JZKivEncodingTypeInt32:
                return setScalar<int>(meta, model, static_cast<int>(n)), true;
            case JZKivEncodingTypeUInt32:
                return setScalar<unsigned>(meta, model, static_cast<unsigned>(n)), true;
            case JZKivEncodingTypeInt64:
                return setScalar<long long>(meta, model, n), true;
            case JZKivEncodingTypeUInt64:
                return setScalar<unsigned long long>(meta, model, static_cast<unsigned long long>(n)), true;
            case JZKivEncodingTypeFloat:
                return setScalar<float>(meta, model, finite(static_cast<float>(static_cast<double>(n)))),
                       true;
            case JZKivEncodingTypeDouble:
                return setScalar<double>(meta, model, static_cast<double>(n)), true;
            case JZKivEncodingTypeLongDouble:
                return setScalar<long double>(meta, model, static_cast<double>(n)), true;
            default:
                return false;
            }
        }
        if (value.kind == NodeKind::Double) {
            double d = value.number;
            switch (meta.kind()) {
            case JZKivEncodingTypeBool:
                return setScalar<bool>(meta, model, d != 0), true;
            case JZKivEncodingTypeFloat:
                return setScalar<float>(meta, model, finite(static_cast<float>(d))), true;
            case JZKivEncodingTypeDouble:
                return setScalar<double>(meta, model, finite(d)), true;
            case JZKivEncodingTypeLongDouble:
                return setScalar<long double>(meta, model, finite(d)), true;
            default:
                return false;
            }
        }
        return false;
    }

    void setProperty(rt::Object* model, const JZKivModelPropertyMeta& meta, uint32_t index)
    {
        const Node& value = m_tree.node(index);
        if (meta._isCNumber && setCNumber(model, meta, value))
            return;
        bool arrayKind
            = meta._nsType == JZKivEncodingTypeNSArray || meta._nsType == JZKivEncodingTypeNSMutableArray;
        if (value.kind == NodeKind::Array && arrayKind && !meta._hasCustomClassFromDictionary
            && fillsDirectly(meta._genericCls)) {
            auto made = NSMutableArray::array();
            for (uint32_t i = 0; i < value.count; ++i) {
                uint32_t element = m_tree.child(value, i);
                if (m_tree.node(element).kind != NodeKind::Object)
                    continue;
                // Kept when it could be made, whatever the filling answers.
                if (rt::Id item = newInstance(meta._genericCls)) {
                    fill(item.get(), element);
                    made->addObject(item);
                }
            }
            setObject(meta, model, made.get());
            return;
        }
        if (value.kind == NodeKind::Object && meta._nsType == JZKivEncodingTypeNSUnknown
            && meta.kind() == JZKivEncodingTypeObject && !meta._hasCustomClassFromDictionary
            && fillsDirectly(meta._cls) && !(meta._getterMethod && getObject(meta, model))) {
            rt::Id made = newInstance(meta._cls);
            if (made)
                fill(made.get(), index);
            setObject(meta, model, made.get());
            return;
        }
        JZModelSetValueForProperty(model, m_tree.materialize(index), meta);
    }

    const Tree& m_tree;
    std::unordered_map<const rt::Class*, std::unique_ptr<Plan>> m_plans;
    std::unordered_map<const rt::Class*, bool> m_directClasses;
};

// The strict UTF-8 form of a text, or nothing. Runs of ASCII are copied unit by unit into a buffer
// allocated once and left unfilled (only the pages written are ever touched); the runs between them
// go through the strict converter (a surrogate pair never straddles a run).
std::optional<std::pair<std::unique_ptr<char[]>, size_t>> utf8Of(std::u16string_view units)
{
    std::unique_ptr<char[]> out(new char[units.size() * 3 + 1]);
    size_t written = 0, i = 0;
    std::string wide;
    while (i < units.size()) {
        while (i < units.size() && units[i] < 0x80)
            out[written++] = static_cast<char>(units[i++]);
        size_t start = i;
        while (i < units.size() && units[i] >= 0x80)
            ++i;
        if (start == i)
            continue;
        wide.clear();
        if (!unicode::utf16ToUtf8Strict(units.substr(start, i - start), wide))
            return std::nullopt;
        std::memcpy(out.get() + written, wide.data(), wide.size());
        written += wide.size();
    }
    return std::pair(std::move(out), written);
}

enum class ReadAnswer : uint8_t { Tree, NoContainer, TakeDictionaryPath };

// Reads a JSON text into `tree`: the bytes go to the platform reader's grammar exactly as
// NSJSONSerialization would take them. Text whose first bytes hold a zero would be taken for a wide
// encoding there; it is left to that path.
ReadAnswer readTree(const NSString& text, std::optional<Tree>& tree, uint32_t& root)
{
    auto utf8 = utf8Of(text.utf16());
    if (!utf8)
        return ReadAnswer::NoContainer;
    std::string_view bytes(utf8->first.get(), utf8->second);
    // Node indices and text offsets are 32-bit: a text past that is left to the dictionary path.
    if (bytes.substr(0, 4).find('\0') != std::string_view::npos
        || bytes.size() >= std::numeric_limits<uint32_t>::max() / 2)
        return ReadAnswer::TakeDictionaryPath;
    std::string_view rest = bytes;
    size_t mark = rest.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    rest.remove_prefix(mark);
    tree.emplace(rest.size());
    auto read = json::Reader<Tree>(rest, mark, false, *tree).read();
    if (!read)
        return ReadAnswer::NoContainer;
    root = read.value().index;
    return ReadAnswer::Tree;
}

} // namespace

std::optional<rt::Id> directModelWithJSON(rt::Class* cls, const NSString& json)
{
    std::optional<Tree> tree;
    uint32_t root = 0;
    ReadAnswer answer = readTree(json, tree, root);
    if (answer == ReadAnswer::TakeDictionaryPath)
        return std::nullopt;
    if (answer == ReadAnswer::NoContainer || !cls || tree->node(root).kind != NodeKind::Object)
        return rt::Id();
    return Filler(*tree).modelWithObject(cls, root);
}

std::optional<rt::Id> directModelArrayWithJSON(rt::Class* cls, const NSString& json)
{
    std::optional<Tree> tree;
    uint32_t root = 0;
    ReadAnswer answer = readTree(json, tree, root);
    if (answer == ReadAnswer::TakeDictionaryPath)
        return std::nullopt;
    if (answer == ReadAnswer::NoContainer || !cls || tree->node(root).kind != NodeKind::Array)
        return rt::Id();
    const Node& top = tree->node(root);
    Filler filler(*tree);
    auto models = NSMutableArray::array();
    for (uint32_t i = 0; i < top.count; ++i) {
        uint32_t element = tree->child(top, i);
        if (tree->node(element).kind != NodeKind::Object)
            continue;
        if (rt::Id model = filler.modelWithObject(cls, element))
            models->addObject(model);
    }
    return rt::Id(models);
}

} // namespace zyl::model
