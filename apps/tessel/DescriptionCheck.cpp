#include "apps/tessel/DescriptionCheck.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/assets/Prefab.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/NearestNames.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace tessel_tool {
namespace {

using Json = nlohmann::json;

// A character iterator that counts the line breaks it has passed, so the parser's events
// can be given the line they were read on.
class LineCountingIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    LineCountingIterator(const char* at, int* line) : at_(at), line_(line) {}
    reference operator*() const { return *at_; }
    LineCountingIterator& operator++() {
        if (*at_ == '\n')
            ++*line_;
        ++at_;
        return *this;
    }
    bool operator==(const LineCountingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const LineCountingIterator& other) const { return at_ != other.at_; }

  private:
    const char* at_;
    int* line_;
};

// Records the line of each key and array element as the parser reads it.
class LineRecorder : public nlohmann::json_sax<Json> {
  public:
    LineRecorder(const int* line, std::map<std::string, int>& lines) : line_(line), lines_(lines) {}

    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool string(string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    bool start_object(std::size_t) override { return Open(false); }
    bool start_array(std::size_t) override { return Open(true); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool key(string_t& key) override {
        frames_.back().token = JsonPointerToken(key);
        lines_[Pointer()] = *line_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    struct Frame {
        bool array;
        std::size_t index = 0;
        std::string token;
    };

    std::string Pointer() const {
        std::string pointer;
        for (const Frame& frame : frames_)
            pointer += "/" + (frame.array ? std::to_string(frame.index) : frame.token);
        return pointer;
    }
    // An array element's line is where it starts.
    void Starting() {
        if (!frames_.empty() && frames_.back().array)
            lines_[Pointer()] = *line_;
    }
    void Done() {
        if (!frames_.empty() && frames_.back().array)
            ++frames_.back().index;
    }
    bool Value() {
        Starting();
        Done();
        return true;
    }
    bool Open(bool array) {
        Starting();
        frames_.push_back({array});
        return true;
    }
    bool Close() {
        frames_.pop_back();
        Done();
        return true;
    }

    const int* line_;
    std::map<std::string, int>& lines_;
    std::vector<Frame> frames_;
};

// The engine's own component types, as a run registers them (the scene utilities'
// register themselves).
void RegisterEngineComponents() {
    engine::ui::RegisterUiComponents();
    engine::ui::RegisterImageComponents();
    engine::RegisterAudioComponents();
}

std::vector<std::string> Names(std::initializer_list<const char*> names) {
    return {names.begin(), names.end()};
}

struct Walk {
    std::optional<DescriptionFault> fault;

    void Fail(const std::string& pointer, const std::string& path, const std::string& what) {
        if (!fault)
            fault = DescriptionFault{pointer, path, what};
    }

    // Refuses members of `object` outside `known`.
    void Members(const Json& object, const std::vector<std::string>& known,
                 const std::string& pointer, const std::string& path) {
        if (!object.is_object())
            return;
        for (const auto& [member, value] : object.items())
            if (std::find(known.begin(), known.end(), member) == known.end())
                Fail(pointer + "/" + JsonPointerToken(member), path + "." + member,
                     "unknown member" + engine::DidYouMean(member, known));
    }

    void Component(const Json& component, const std::string& pointer, const std::string& path) {
        Members(component, Names({"type", "properties"}), pointer, path);
        if (!component.is_object() || !component.value("type", Json()).is_string())
            return;
        const std::string type = component["type"];
        if (!engine::ComponentRegistry::Contains(type)) {
            Fail(pointer + "/type", path + ".type",
                 "unknown component type \"" + type + "\"" +
                     engine::DidYouMean(type, engine::ComponentRegistry::Names()));
            return;
        }
        const Json properties = component.value("properties", Json::object());
        if (!properties.is_object() || properties.empty())
            return;
        // Each property is tried on a component of the type, on an inactive object that
        // is gone before the build goes on.
        engine::SceneObject* object = engine::SceneObject::Create("DescriptionCheck");
        object->SetActive(false);
        engine::Component* probe = object->AddComponent(type);
        for (const auto& [key, value] : properties.items()) {
            const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
            if (probe == nullptr || !engine::PropertyAppliers::ApplyOne(*probe, type, key, text))
                Fail(pointer + "/properties/" + JsonPointerToken(key), path + ".properties." + key,
                     "not a property " + type + " takes, or a value it cannot use");
        }
        engine::Engine::DestroyImmediate(object);
    }

    void Node(const Json& node, const std::string& pointer, const std::string& path) {
        Members(node,
                Names({"name", "active", "layer", "position", "rotation", "scale", "components",
                       "children"}),
                pointer, path);
        if (!node.is_object())
            return;
        const Json components = node.value("components", Json::array());
        for (std::size_t i = 0; components.is_array() && i < components.size(); ++i)
            Component(components[i], pointer + "/components/" + std::to_string(i),
                      path + ".components[" + std::to_string(i) + "]");
        const Json children = node.value("children", Json::array());
        for (std::size_t i = 0; children.is_array() && i < children.size(); ++i)
            Node(children[i], pointer + "/children/" + std::to_string(i),
                 path + ".children[" + std::to_string(i) + "]");
    }
};

}  // namespace

std::string JsonPointerToken(std::string token) {
    std::string escaped;
    for (const char c : token)
        escaped += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return escaped;
}

std::map<std::string, int> JsonLines(std::string_view text) {
    std::map<std::string, int> lines;
    int line = 1;
    LineRecorder recorder(&line, lines);
    const char* begin = text.data();
    if (!Json::sax_parse(LineCountingIterator(begin, &line),
                         LineCountingIterator(begin + text.size(), &line), &recorder))
        lines.clear();
    return lines;
}

std::optional<DescriptionFault> FindDescriptionFault(std::string_view type,
                                                     const Json& description) {
    RegisterEngineComponents();
    Walk walk;
    if (type == "Sprite") {
        walk.Members(description, Names({"texture", "rect", "pivot", "pixelsPerUnit"}), "", "");
    } else if (type == "Prefab") {
        walk.Node(description, "", "");
    } else if (type == "SceneAsset") {
        walk.Members(description, Names({"objects"}), "", "");
        const Json objects =
            description.is_object() ? description.value("objects", Json::array()) : Json();
        for (std::size_t i = 0; objects.is_array() && i < objects.size(); ++i)
            walk.Node(objects[i], "/objects/" + std::to_string(i),
                      ".objects[" + std::to_string(i) + "]");
    }
    return walk.fault;
}

}  // namespace tessel_tool
