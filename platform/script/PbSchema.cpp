#include "platform/script/PbSchema.h"

#include <google/protobuf/descriptor.pb.h>

#include <algorithm>
#include <climits>

#include "platform/script/PbWire.h"

namespace script {

namespace gp = google::protobuf;

PbKind PbField::kind() const {
    if (declared != PbKind::None)
        return declared;
    return type && type->kind == PbType::Kind::Enum ? PbKind::Enum : PbKind::Message;
}

bool PbField::packed() const {
    if (!repeated)
        return false;
    const PbKind k = kind();
    if (k == PbKind::String || k == PbKind::Bytes || k == PbKind::Message || k == PbKind::Group)
        return false;
    return packedOption == 1;
}

bool PbField::isMap() const {
    return repeated && type && type->kind == PbType::Kind::Map && kind() == PbKind::Message;
}

const PbField* PbType::FieldByNumber(int32_t number) const {
    const auto it = std::lower_bound(
        fields.begin(), fields.end(), number,
        [](const std::unique_ptr<PbField>& field, int32_t n) { return field->number < n; });
    return it != fields.end() && (*it)->number == number ? it->get() : nullptr;
}

int PbType::FieldIndex(int32_t number) const {
    if (number > 0 && static_cast<size_t>(number) < smallNumbers.size())
        return smallNumbers[static_cast<size_t>(number)] - 1;
    const PbField* field = FieldByNumber(number);
    if (!field)
        return -1;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].get() == field)
            return static_cast<int>(i);
    return -1;
}

void PbType::BuildLookups() {
    byKey.Build(fields);
    smallNumbers.clear();
    constexpr int32_t kDense = 256;
    for (size_t i = 0; i < fields.size() && i < 0xfffe; ++i) {
        const int32_t number = fields[i]->number;
        if (number <= 0 || number >= kDense)
            continue;
        if (smallNumbers.size() <= static_cast<size_t>(number))
            smallNumbers.resize(static_cast<size_t>(number) + 1, 0);
        smallNumbers[static_cast<size_t>(number)] = static_cast<uint16_t>(i + 1);
    }
}

void PbKeyTable::Build(const std::vector<std::unique_ptr<PbField>>& fields) {
    size_t size = 4;
    while (size < fields.size() * 2)
        size *= 2;
    slots_.assign(size, Slot{nullptr, nullptr});
    mask_ = size - 1;
    for (const auto& field : fields) {
        if (!field->nameKey)
            continue;
        size_t i = Hash(field->nameKey) & mask_;
        while (slots_[i].key)
            i = (i + 1) & mask_;
        slots_[i] = Slot{field->nameKey, field.get()};
    }
}

const PbField* PbType::FieldByName(std::string_view name) const {
    for (const auto& field : fields)
        if (field->name == name)
            return field.get();
    return nullptr;
}

const PbEnumValue* PbType::ValueByName(std::string_view name) const {
    for (const PbEnumValue& value : values)
        if (value.name == name)
            return &value;
    return nullptr;
}

const PbEnumValue* PbType::ValueByNumber(int32_t number) const {
    for (const PbEnumValue& value : values)
        if (value.number == number)
            return &value;
    return nullptr;
}

namespace {

// Reads one set into types. Two passes: every type the set defines gets its slot first,
// so relative type names can be resolved against the set's own types too.
class SetReader {
  public:
    SetReader(std::unordered_map<std::string, std::unique_ptr<PbType>>& types,
              std::vector<PbType*>& order)
        : types_(types), order_(order) {}

    void Read(const gp::FileDescriptorSet& set) {
        for (const gp::FileDescriptorProto& file : set.file())
            Declare(file);
        for (const gp::FileDescriptorProto& file : set.file()) {
            const std::string scope = file.package().empty() ? "" : "." + file.package();
            const bool proto3 = file.syntax() == "proto3";
            for (const gp::DescriptorProto& message : file.message_type())
                ReadMessage(message, scope, proto3);
            for (const gp::EnumDescriptorProto& e : file.enum_type())
                ReadEnum(e, scope);
            for (const gp::FieldDescriptorProto& field : file.extension())
                ReadExtension(field, scope, proto3);
        }
    }

    PbType& Slot(const std::string& fullName) {
        auto& slot = types_[fullName];
        if (!slot) {
            slot = std::make_unique<PbType>();
            slot->name = fullName;
            const size_t dot = fullName.rfind('.');
            slot->basename = fullName.substr(dot == std::string::npos ? 0 : dot + 1);
        }
        return *slot;
    }

  private:
    void Declare(const gp::FileDescriptorProto& file) {
        const std::string scope = file.package().empty() ? "" : "." + file.package();
        for (const gp::DescriptorProto& message : file.message_type())
            DeclareMessage(message, scope);
        for (const gp::EnumDescriptorProto& e : file.enum_type())
            declared_.push_back(scope + "." + e.name());
    }
    void DeclareMessage(const gp::DescriptorProto& message, const std::string& scope) {
        const std::string name = scope + "." + message.name();
        declared_.push_back(name);
        for (const gp::DescriptorProto& nested : message.nested_type())
            DeclareMessage(nested, name);
        for (const gp::EnumDescriptorProto& e : message.enum_type())
            declared_.push_back(name + "." + e.name());
    }

    bool Known(const std::string& name) const {
        const auto it = types_.find(name);
        return (it != types_.end() && it->second->loaded) ||
               std::find(declared_.begin(), declared_.end(), name) != declared_.end();
    }

    // A type name as a field or extension writes it: full (".a.B") or relative to the
    // scope, searched from the innermost scope outwards as .proto files resolve names.
    std::string Resolve(const std::string& name, const std::string& scope) const {
        if (name.empty() || name.front() == '.')
            return name;
        std::string outer = scope;
        while (true) {
            const std::string candidate = outer + "." + name;
            if (Known(candidate) || outer.empty())
                return candidate;
            outer.erase(outer.rfind('.'));
        }
    }

    void ReadMessage(const gp::DescriptorProto& message, const std::string& scope, bool proto3) {
        const std::string name = scope + "." + message.name();
        PbType& type = Slot(name);
        Begin(type, proto3);
        type.kind = message.options().map_entry() ? PbType::Kind::Map : PbType::Kind::Message;
        // Extensions others attached stay; the message's own fields are replaced.
        std::vector<std::unique_ptr<PbField>> kept;
        for (auto& field : type.fields)
            if (field->extension)
                kept.push_back(std::move(field));
        type.fields = std::move(kept);
        type.oneofs.clear();
        type.oneofRefs.clear();
        std::vector<int> realOneof(static_cast<size_t>(message.oneof_decl_size()), -1);
        for (const gp::FieldDescriptorProto& field : message.field())
            if (field.has_oneof_index() && !field.proto3_optional() && field.oneof_index() >= 0 &&
                field.oneof_index() < message.oneof_decl_size() &&
                realOneof[static_cast<size_t>(field.oneof_index())] < 0) {
                realOneof[static_cast<size_t>(field.oneof_index())] =
                    static_cast<int>(type.oneofs.size());
                type.oneofs.push_back(message.oneof_decl(field.oneof_index()).name());
            }
        for (const gp::FieldDescriptorProto& field : message.field()) {
            auto made = MakeField(field, name, proto3);
            if (field.has_oneof_index() && field.oneof_index() >= 0 &&
                field.oneof_index() < message.oneof_decl_size()) {
                made->oneof = realOneof[static_cast<size_t>(field.oneof_index())];
                made->presence = true;
            }
            Put(type, std::move(made));
        }
        for (const gp::DescriptorProto& nested : message.nested_type())
            ReadMessage(nested, name, proto3);
        for (const gp::EnumDescriptorProto& e : message.enum_type())
            ReadEnum(e, name);
        for (const gp::FieldDescriptorProto& field : message.extension())
            ReadExtension(field, name, proto3);
    }

    void ReadEnum(const gp::EnumDescriptorProto& e, const std::string& scope) {
        PbType& type = Slot(scope + "." + e.name());
        Begin(type, false);
        type.kind = PbType::Kind::Enum;
        type.fields.clear();
        type.values.clear();
        for (const gp::EnumValueDescriptorProto& value : e.value())
            type.values.push_back({value.name(), value.number(), 0});
    }

    void ReadExtension(const gp::FieldDescriptorProto& field, const std::string& scope,
                       bool proto3) {
        if (field.extendee().empty())
            return;
        PbType& target = Slot(Resolve(field.extendee(), scope));
        auto made = MakeField(field, scope, proto3);
        made->extension = true;
        Put(target, std::move(made));
    }

    void Begin(PbType& type, bool proto3) {
        if (!type.loaded)
            order_.push_back(&type);
        type.loaded = true;
        type.proto3 = proto3;
        type.keysStale = true;
    }

    std::unique_ptr<PbField> MakeField(const gp::FieldDescriptorProto& proto,
                                       const std::string& scope, bool proto3) {
        auto field = std::make_unique<PbField>();
        field->name = proto.name();
        field->number = proto.number();
        const int declared = proto.has_type() ? static_cast<int>(proto.type()) : 0;
        field->declared =
            declared >= 1 && declared <= 18 ? static_cast<PbKind>(declared) : PbKind::None;
        if (!proto.type_name().empty())
            field->type = &Slot(Resolve(proto.type_name(), scope));
        else if (field->declared == PbKind::None)
            field->declared = PbKind::Int32;  // nothing says more; read as a plain varint
        field->repeated = proto.label() == gp::FieldDescriptorProto::LABEL_REPEATED;
        field->required = proto.label() == gp::FieldDescriptorProto::LABEL_REQUIRED;
        const bool message = field->declared == PbKind::Message ||
                             field->declared == PbKind::Group ||
                             (field->declared == PbKind::None && field->type);
        field->presence = !field->repeated && (!proto3 || proto.proto3_optional() || message);
        if (proto.options().has_packed())
            field->packedOption = proto.options().packed() ? 1 : 0;
        else if (proto3 && field->repeated)
            field->packedOption = 1;
        field->hasDefault = proto.has_default_value();
        field->defaultText = proto.default_value();
        return field;
    }

    // Adds a field in number order, replacing one of the same number or name.
    static void Put(PbType& type, std::unique_ptr<PbField> field) {
        auto& fields = type.fields;
        fields.erase(std::remove_if(fields.begin(), fields.end(),
                                    [&](const std::unique_ptr<PbField>& other) {
                                        return other->number == field->number ||
                                               other->name == field->name;
                                    }),
                     fields.end());
        const auto at = std::lower_bound(
            fields.begin(), fields.end(), field->number,
            [](const std::unique_ptr<PbField>& f, int32_t n) { return f->number < n; });
        fields.insert(at, std::move(field));
        type.keysStale = true;
    }

    std::unordered_map<std::string, std::unique_ptr<PbType>>& types_;
    std::vector<PbType*>& order_;
    std::vector<std::string> declared_;
};

// The offset of the first top-level element of `bytes` that does not read as wire
// format, or of the element holding the first nested failure.
size_t FirstBadOffset(std::string_view bytes) {
    pbwire::Reader reader{bytes.data(), bytes.data() + bytes.size()};
    while (!reader.done()) {
        const char* start = reader.pos;
        uint32_t number = 0;
        pbwire::WireType type = pbwire::kVarint;
        if (!reader.ReadTag(number, type) || !reader.Skip(number, type))
            return static_cast<size_t>(start - bytes.data());
        if (type == pbwire::kBytes && number == 1) {
            gp::FileDescriptorProto file;
            pbwire::Reader again{start, reader.pos};
            const char* data = nullptr;
            size_t size = 0;
            again.ReadTag(number, type);
            again.ReadBytes(data, size);
            if (!file.ParsePartialFromArray(data, static_cast<int>(size)))
                return static_cast<size_t>(start - bytes.data());
        }
    }
    return bytes.size();
}

}  // namespace

PbSchema::PbSchema() = default;
PbSchema::~PbSchema() = default;

bool PbSchema::Load(std::string_view bytes, size_t& position) {
    gp::FileDescriptorSet set;
    if (bytes.size() > INT_MAX ||
        !set.ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
        position = bytes.size() > INT_MAX ? 0 : FirstBadOffset(bytes);
        return false;
    }
    SetReader(types_, order_).Read(set);
    ++generation_;
    position = bytes.size();
    return true;
}

void PbSchema::Clear() {
    // Only this schema's own fields point at its types, and they go with them.
    types_.clear();
    order_.clear();
    ++generation_;
}

bool PbSchema::ClearType(std::string_view name) {
    PbType* type = Find(name);
    if (!type)
        return false;
    type->loaded = false;
    type->fields.clear();
    type->values.clear();
    type->oneofs.clear();
    type->oneofRefs.clear();
    type->byKey.Clear();
    type->smallNumbers.clear();
    type->keysStale = true;
    order_.erase(std::remove(order_.begin(), order_.end(), type), order_.end());
    ++generation_;
    return true;
}

PbType* PbSchema::Find(std::string_view name) const {
    std::string key;
    if (name.empty() || name.front() != '.')
        key.push_back('.');
    key.append(name);
    const auto it = types_.find(key);
    return it != types_.end() && it->second->loaded ? it->second.get() : nullptr;
}

std::vector<PbType*> PbSchema::Types() const {
    return order_;
}

const char* PbScalarName(PbKind kind) {
    static const char* const names[] = {"",         "double",   "float",   "int64",  "uint64",
                                        "int32",    "fixed64",  "fixed32", "bool",   "string",
                                        "group",    "message",  "bytes",   "uint32", "enum",
                                        "sfixed32", "sfixed64", "sint32",  "sint64"};
    return names[static_cast<int>(kind)];
}

std::string PbTypeName(const PbField& field) {
    if (field.type)
        return field.type->name;
    return PbScalarName(field.kind());
}

}  // namespace script
