#include "platform/script/StubWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

namespace script {
namespace {

using detail::ClassInfo;
using detail::ClassRegistry;
using detail::EnumInfo;
using detail::LuaType;
using detail::MemberInfo;
using detail::MemberRole;
using detail::OverloadBase;
using detail::Signature;

constexpr const char kGlobalsFile[] = "Globals";

std::string TypeText(const ClassRegistry& registry, const LuaType& type);

bool IsLuaKeyword(const std::string& name) {
    static const std::set<std::string> keywords = {
        "and",      "break",  "do",   "else", "elseif", "end",  "false", "for",
        "function", "goto",   "if",   "in",   "local",  "nil",  "not",   "or",
        "repeat",   "return", "then", "true", "until",  "while"};
    return keywords.contains(name);
}

// A binding's parameter name, made a valid Lua name when it is a keyword.
std::string ParamName(const Signature& signature, std::size_t index) {
    if (index < signature.paramNames.size()) {
        const std::string& name = signature.paramNames[index];
        return IsLuaKeyword(name) ? name + "_" : name;
    }
    return "arg" + std::to_string(index + 1);
}

// "a: number, b: string?" (with names) or "number, string?" (without).
std::string ParamList(const ClassRegistry& registry, const Signature& signature, bool named) {
    std::string text;
    for (std::size_t i = 0; i < signature.params.size(); ++i) {
        if (i > 0)
            text += ", ";
        if (named)
            text += ParamName(signature, i) + ": ";
        text += TypeText(registry, signature.params[i]);
    }
    return text;
}

// A callback given back to scripts is the delegate object of its signature, once bound.
std::string ResultText(const ClassRegistry& registry, const Signature& signature) {
    if (signature.results.empty())
        return "";
    const LuaType& result = signature.results.front();
    if (const ClassInfo* delegate = registry.Find(result.delegateTypeId))
        return result.optional ? delegate->name + "?" : delegate->name;
    return TypeText(registry, result);
}

// "fun(a: number): string", the form of a callback and of an overload.
std::string FunctionType(const ClassRegistry& registry, const Signature& signature) {
    std::string text = "fun(" + ParamList(registry, signature, true) + ")";
    if (!signature.results.empty())
        text += ": " + ResultText(registry, signature);
    return text;
}

std::string TypeText(const ClassRegistry& registry, const LuaType& type) {
    std::string text;
    if (type.callback) {
        const std::vector<std::string>* names = registry.CallbackParamNames(type.delegateTypeId);
        if (names && type.callback->paramNames.empty()) {
            Signature named = *type.callback;
            named.paramNames = *names;
            text = FunctionType(registry, named);
        } else {
            text = FunctionType(registry, *type.callback);
        }
    } else if (type.element) {
        LuaType element = *type.element;  // "T?[]" would not parse
        element.optional = false;
        text = TypeText(registry, element) + "[]";
    } else if (type.classTypeId >= 0) {
        const ClassInfo* cls = registry.Find(type.classTypeId);
        text = cls ? cls->name : "any";
    } else if (type.name == "class") {
        text = "table|string";  // a class table or its script name
    } else {
        text = type.name;
    }
    if (!type.optional || text == "any")
        return text;
    const bool compound = text.find_first_of("|(") != std::string::npos;
    return compound ? text + "|nil" : text + "?";
}

std::string NumberText(double value) {
    char text[32];
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    else
        std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string FileOf(const std::string& name) {
    const std::size_t dot = name.find('.');
    return dot == std::string::npos ? kGlobalsFile : name.substr(0, dot);
}

// What a class shows as fields: instance and static properties with their access.
struct FieldView {
    const MemberInfo* getter;
    bool writable;
    bool isStatic;
};

std::vector<FieldView> FieldsOf(const ClassInfo& cls) {
    std::vector<FieldView> fields;
    for (const MemberInfo& member : cls.members) {
        const bool instance = member.role == MemberRole::Getter;
        if (!instance && member.role != MemberRole::StaticGetter)
            continue;
        const MemberRole setter = instance ? MemberRole::Setter : MemberRole::StaticSetter;
        const bool writable =
            std::any_of(cls.members.begin(), cls.members.end(), [&](const MemberInfo& other) {
                return other.role == setter && other.name == member.name;
            });
        fields.push_back({&member, writable, !instance});
    }
    return fields;
}

std::string FieldTypeText(const ClassRegistry& registry, const FieldView& field) {
    const auto& overloads = field.getter->set->overloads;
    return overloads.empty() || overloads.front()->signature.results.empty()
               ? "any"
               : ResultText(registry, overloads.front()->signature);
}

std::string FieldNote(const FieldView& field) {
    if (field.isStatic)
        return field.writable ? "static" : "static, read-only";
    return field.writable ? "" : "read-only";
}

// A field's description and access: "Seconds since the last frame (static, read-only).".
std::string FieldText(const FieldView& field) {
    const std::string note = FieldNote(field);
    std::string doc = field.getter->doc;
    if (doc.empty() || note.empty())
        return doc.empty() ? note : doc;
    const bool stop = doc.back() == '.';
    if (stop)
        doc.pop_back();
    return doc + " (" + note + ")" + (stop ? "." : "");
}

bool IsFunction(const MemberInfo& member) {
    return member.role == MemberRole::Method || member.role == MemberRole::Static ||
           member.role == MemberRole::Raw;
}

std::string BaseName(const ClassInfo& cls) {
    const ClassInfo* base = cls.Base();
    return base ? base->name : "";
}

std::vector<const ClassInfo*> SortedClasses(const ClassRegistry& registry) {
    std::vector<const ClassInfo*> classes;
    for (const auto& cls : registry.classes())
        classes.push_back(cls.get());
    std::sort(classes.begin(), classes.end(),
              [](const ClassInfo* a, const ClassInfo* b) { return a->name < b->name; });
    return classes;
}

std::vector<const EnumInfo*> SortedEnums(const ClassRegistry& registry) {
    std::vector<const EnumInfo*> enums;
    for (const auto& info : registry.enums())
        enums.push_back(info.get());
    std::sort(enums.begin(), enums.end(),
              [](const EnumInfo* a, const EnumInfo* b) { return a->name < b->name; });
    return enums;
}

// ---------------------------------------------------------------------------- stubs

// A function taking one class (its table or script name) and giving an object of it,
// such as AddComponent: typed by its argument, so the result is the class passed.
bool WriteGenericStub(std::string& out, const ClassRegistry& registry, const ClassInfo& cls,
                      const MemberInfo& member) {
    const auto& overloads = member.set->overloads;
    if (overloads.size() != 1)
        return false;
    const Signature& signature = overloads.front()->signature;
    if (signature.params.size() != 1 || signature.params.front().name != "class" ||
        signature.results.size() != 1 || signature.results.front().classTypeId < 0)
        return false;
    const ClassInfo* result = registry.Find(signature.results.front().classTypeId);
    if (!result)
        return false;
    const std::string name = ParamName(signature, 0);
    const char* separator = member.role == MemberRole::Method ? ":" : ".";
    out += "---@generic T : " + result->name + "\n---@param " + name + " T\n---@return T" +
           (signature.results.front().optional ? "?" : "") + "\n---@overload fun(" + name +
           ": string): " + ResultText(registry, signature) + "\nfunction " + cls.name + separator +
           member.name + "(" + name + ") end\n\n";
    return true;
}

void WriteFunctionStub(std::string& out, const ClassRegistry& registry, const ClassInfo& cls,
                       const MemberInfo& member) {
    const char* separator = member.role == MemberRole::Method ? ":" : ".";
    if (!member.doc.empty())
        out += "---" + member.doc + "\n";
    if (member.role == MemberRole::Raw) {
        out += "---@param ... any\n---@return any\nfunction " + cls.name + "." + member.name +
               "(...) end\n\n";
        return;
    }
    if (WriteGenericStub(out, registry, cls, member))
        return;
    const auto& overloads = member.set->overloads;
    for (std::size_t i = 1; i < overloads.size(); ++i)
        out += "---@overload " + FunctionType(registry, overloads[i]->signature) + "\n";
    std::string names;
    if (!overloads.empty()) {
        const Signature& first = overloads.front()->signature;
        for (std::size_t i = 0; i < first.params.size(); ++i) {
            const LuaType& type = first.params[i];
            const std::string name = ParamName(first, i);
            LuaType shown = type;
            shown.optional = false;
            out += "---@param " + name + (type.optional ? "? " : " ") + TypeText(registry, shown) +
                   "\n";
            names += (i > 0 ? ", " : "") + name;
        }
        if (!first.results.empty())
            out += "---@return " + ResultText(registry, first) + "\n";
    }
    out += "function " + cls.name + separator + member.name + "(" + names + ") end\n\n";
}

void WriteClassStub(std::string& out, const ClassRegistry& registry, const ClassInfo& cls) {
    const std::string base = BaseName(cls);
    out += "---@class " + cls.name + (base.empty() ? "" : " : " + base) + "\n";
    for (const FieldView& field : FieldsOf(cls)) {
        const std::string text = FieldText(field);
        out += "---@field " + field.getter->name + " " + FieldTypeText(registry, field) +
               (text.empty() ? "" : " # " + text) + "\n";
    }
    for (const MemberInfo& member : cls.members)
        if (member.role == MemberRole::Call)
            for (const auto& overload : member.set->overloads)
                out += "---@overload " + FunctionType(registry, overload->signature) + "\n";
    out += cls.name + " = {}\n\n";
    for (const MemberInfo& member : cls.members)
        if (IsFunction(member))
            WriteFunctionStub(out, registry, cls, member);
}

void WriteEnumStub(std::string& out, const EnumInfo& info) {
    out += "---@enum " + info.name + "\n" + info.name + " = {\n";
    for (const auto& [member, value] : info.values)
        out += "    " + member + " = " + NumberText(value) + ",\n";
    out += "}\n\n";
    out += "---@param value number\n---@return " + info.name + "?\nfunction " + info.name +
           ".IntToEnum(value) end\n\n";
}

// The tables a file's names hang from: "Tessel" for "Tessel.X", also "A.B" for "A.B.C"
// unless it is itself a class or enumeration.
std::string NamespaceTables(const std::vector<std::string>& names) {
    const std::set<std::string> defined(names.begin(), names.end());
    std::set<std::string> prefixes;
    for (const std::string& name : names)
        for (std::size_t dot = name.find('.'); dot != std::string::npos;
             dot = name.find('.', dot + 1))
            if (!defined.contains(name.substr(0, dot)))
                prefixes.insert(name.substr(0, dot));
    std::string out;
    for (const std::string& prefix : prefixes)
        out += prefix + " = {}\n";
    return out.empty() ? out : out + "\n";
}

// ---------------------------------------------------------------------------- reference

std::string Code(const std::string& text) {
    return "`" + text + "`";
}

std::string CallText(const ClassRegistry& registry, const std::string& callee,
                     const Signature& signature) {
    std::string text = callee + "(" + ParamList(registry, signature, true) + ")";
    if (!signature.results.empty())
        text += " → " + ResultText(registry, signature);
    return text;
}

void WriteFunctionEntries(std::string& out, const ClassRegistry& registry, const ClassInfo& cls,
                          const MemberInfo& member) {
    const std::string callee = member.role == MemberRole::Method ? "obj:" + member.name
                               : member.role == MemberRole::Call ? cls.name
                                                                 : cls.name + "." + member.name;
    std::string doc = member.doc.empty() ? "" : " — " + member.doc;
    if (member.role == MemberRole::Raw) {
        out += "- " + Code(callee + "(...)") + doc + "\n";
        return;
    }
    for (const auto& overload : member.set->overloads) {
        out += "- " + Code(CallText(registry, callee, overload->signature)) + doc + "\n";
        doc.clear();  // once, on the first overload
    }
}

void WriteClassReference(std::string& out, const ClassRegistry& registry, const ClassInfo& cls) {
    out += "## " + Code(cls.name) + "\n\n";
    const std::string base = BaseName(cls);
    out += cls.library ? "Library." : "Class" + (base.empty() ? "." : "; base " + Code(base) + ".");
    out += "\n\n";
    const std::vector<FieldView> fields = FieldsOf(cls);
    if (!fields.empty()) {
        out += "Members:\n\n";
        for (const FieldView& field : fields) {
            const std::string owner = field.isStatic ? cls.name + "." : "obj.";
            const std::string note = FieldNote(field);
            const std::string& doc = field.getter->doc;
            out += "- " + Code(owner + field.getter->name + ": " + FieldTypeText(registry, field)) +
                   (note.empty() ? "" : " (" + note + ")") + (doc.empty() ? "" : " — " + doc) +
                   "\n";
        }
        out += "\n";
    }
    std::string functions;
    for (const MemberInfo& member : cls.members)
        if (IsFunction(member) || member.role == MemberRole::Call)
            WriteFunctionEntries(functions, registry, cls, member);
    if (!functions.empty())
        out += "Functions:\n\n" + functions + "\n";
}

void WriteEnumReference(std::string& out, const EnumInfo& info) {
    out += "## " + Code(info.name) + "\n\nEnumeration; " + Code(info.name + ".IntToEnum(value)") +
           " gives the member of a number.\n\n";
    for (const auto& [member, value] : info.values)
        out += "- " + Code(member) + " = " + NumberText(value) + "\n";
    out += "\n";
}

}  // namespace

std::map<std::string, std::string> WriteTypeStubs(const ClassRegistry& registry) {
    std::map<std::string, std::string> bodies;
    std::map<std::string, std::vector<std::string>> names;
    for (const ClassInfo* cls : SortedClasses(registry)) {
        WriteClassStub(bodies[FileOf(cls->name)], registry, *cls);
        names[FileOf(cls->name)].push_back(cls->name);
    }
    for (const EnumInfo* info : SortedEnums(registry)) {
        WriteEnumStub(bodies[FileOf(info->name)], *info);
        names[FileOf(info->name)].push_back(info->name);
    }
    std::map<std::string, std::string> files;
    for (const auto& [file, body] : bodies) {
        std::string text =
            "---@meta\n-- Type stubs of the bound script API, written by tessel stubs.\n\n";
        text += NamespaceTables(names[file]) + body;
        text.pop_back();  // one newline at the end
        files[file + ".lua"] = std::move(text);
    }
    return files;
}

std::string WriteApiReference(const ClassRegistry& registry) {
    std::string out =
        "# Script API reference\n\n"
        "Every class, library, enumeration and callback constructor the script host registers, "
        "with its members and the Lua types they take and give. `obj` stands for an instance; "
        "`T?` accepts or gives nil as well. Written from the bindings by `tessel stubs` (see "
        "[the command line](cli.md#tessel-stubs)); do not edit it by hand.\n\n";
    std::map<std::string, std::string> sections;  // by name, classes and enumerations mixed
    for (const ClassInfo* cls : SortedClasses(registry))
        WriteClassReference(sections[cls->name], registry, *cls);
    for (const EnumInfo* info : SortedEnums(registry))
        WriteEnumReference(sections[info->name], *info);
    for (const auto& [name, section] : sections)
        out += section;
    out.pop_back();
    return out;
}

}  // namespace script
