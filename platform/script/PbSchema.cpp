#include "platform/script/PbSchema.h"

#include <google/protobuf/descriptor.pb.h>

#include <algorithm>
#include <climits>

namespace script {

namespace pb = google::protobuf;

struct PbSchema::Built {
    pb::DescriptorPool pool;
    // Declared after the pool: its prototypes refer to the pool's descriptors.
    pb::DynamicMessageFactory factory{&pool};
};

namespace {

// Keeps the first error of a file build as "file: element: message".
class FirstError final : public pb::DescriptorPool::ErrorCollector {
  public:
    void AddError(const std::string& filename, const std::string& element, const pb::Message*,
                  ErrorLocation, const std::string& message) override {
        if (!text.empty())
            return;
        text = filename + ": ";
        if (!element.empty())
            text += element + ": ";
        text += message;
    }
    std::string text;
};

bool SameFile(const pb::FileDescriptorProto& a, const pb::FileDescriptorProto& b) {
    return a.SerializeAsString() == b.SerializeAsString();
}

bool DependenciesBuilt(const pb::DescriptorPool& pool, const pb::FileDescriptorProto& file) {
    return std::all_of(file.dependency().begin(), file.dependency().end(),
                       [&](const std::string& name) { return pool.FindFileByName(name); });
}

std::string MissingDependency(const pb::DescriptorPool& pool, const pb::FileDescriptorProto& file) {
    for (const std::string& name : file.dependency())
        if (!pool.FindFileByName(name))
            return file.name() + " imports " + name + ", which is not loaded";
    return {};
}

}  // namespace

PbSchema::PbSchema() : built_(std::make_unique<Built>()) {}
PbSchema::~PbSchema() = default;

std::string PbSchema::Load(std::string_view serializedSet) {
    pb::FileDescriptorSet set;
    if (serializedSet.size() > INT_MAX ||
        !set.ParseFromArray(serializedSet.data(), static_cast<int>(serializedSet.size())))
        return "the bytes are not a serialized FileDescriptorSet";

    // Source positions and comments play no part in the types.
    std::vector<pb::FileDescriptorProto> added;
    for (pb::FileDescriptorProto& file : *set.mutable_file()) {
        file.clear_source_code_info();
        const auto sameName = [&](const pb::FileDescriptorProto& other) {
            return other.name() == file.name();
        };
        auto known = std::find_if(files_.begin(), files_.end(), sameName);
        if (known == files_.end()) {
            known = std::find_if(added.begin(), added.end(), sameName);
            if (known == added.end()) {
                added.push_back(std::move(file));
                continue;
            }
        }
        if (!SameFile(*known, file))
            return "file " + file.name() + " differs from the loaded file of that name";
    }
    if (added.empty())
        return {};

    std::vector<pb::FileDescriptorProto> files = files_;
    files.insert(files.end(), std::make_move_iterator(added.begin()),
                 std::make_move_iterator(added.end()));
    std::string error;
    auto built = Build(files, error);
    if (!built)
        return error;
    files_ = std::move(files);
    built_ = std::move(built);
    return {};
}

std::unique_ptr<PbSchema::Built> PbSchema::Build(const std::vector<pb::FileDescriptorProto>& files,
                                                 std::string& error) {
    auto built = std::make_unique<Built>();
    // A set need not list its files imports first: build whatever has its imports built
    // until nothing is left, or nothing more can be built.
    std::vector<const pb::FileDescriptorProto*> pending;
    for (const pb::FileDescriptorProto& file : files)
        pending.push_back(&file);
    while (!pending.empty()) {
        const auto ready = std::find_if(pending.begin(), pending.end(), [&](const auto* file) {
            return DependenciesBuilt(built->pool, *file);
        });
        if (ready == pending.end()) {
            error = MissingDependency(built->pool, *pending.front());
            return nullptr;
        }
        FirstError collector;
        if (!built->pool.BuildFileCollectingErrors(**ready, &collector)) {
            error = collector.text;
            return nullptr;
        }
        pending.erase(ready);
    }
    return built;
}

void PbSchema::Clear() {
    files_.clear();
    built_ = std::make_unique<Built>();
}

const pb::Descriptor* PbSchema::FindMessage(std::string_view name) const {
    if (!name.empty() && name.front() == '.')
        name.remove_prefix(1);
    return built_->pool.FindMessageTypeByName(std::string(name));
}

std::unique_ptr<pb::Message> PbSchema::NewMessage(const pb::Descriptor* type) const {
    return std::unique_ptr<pb::Message>(built_->factory.GetPrototype(type)->New());
}

std::string PbFieldTypeName(const pb::FieldDescriptor& field) {
    if (field.is_map())
        return "map<" + PbFieldTypeName(*field.message_type()->map_key()) + ", " +
               PbFieldTypeName(*field.message_type()->map_value()) + ">";
    if (field.message_type())
        return field.message_type()->full_name();
    if (field.enum_type())
        return field.enum_type()->full_name();
    return field.type_name();
}

const char* PbFieldLabel(const pb::FieldDescriptor& field) {
    if (field.is_map())
        return "map";
    if (field.is_repeated())
        return "repeated";
    return field.is_required() ? "required" : "optional";
}

}  // namespace script
