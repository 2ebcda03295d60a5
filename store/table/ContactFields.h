#pragma once

// The six fields of a contact, in one table that everything refers to: the
// table's field objects, the file's columns and their checks, the server's,
// the readers and the writers. A field's position in this table is its
// index everywhere (ContactValues, the table's fields, the columns of every
// statement).

#include <array>
#include <cstddef>

namespace ardelo {

// The name of the contacts' table, in a file and (by default) on a server.
inline constexpr const char* kContactTable = "Contatos";

enum class FieldKind { AutoInc, String };

// The fixed description of one field.
struct FieldDef {
    const char* name;      // the field's name, also its column in the file and on the server
    FieldKind kind;
    int size;              // characters (Unicode code points); 0 for AutoInc
    bool required;
    bool readOnly;
    int displayWidth;      // in characters, for the list's column width
    const char* vcard;     // the vCard property the export writes it as ("" for none)
};

// The fields by name, as indexes into the table.
enum ContactField : int {
    kIdField = 0,
    kNomeField,
    kTelefoneField,
    kComercialField,
    kCelularField,
    kEmailField,
};

inline constexpr FieldDef kContactFields[] = {
    {"ID", FieldKind::AutoInc, 0, false, true, 10, ""},
    {"Nome", FieldKind::String, 60, true, false, 72, "FN:"},
    {"Telefone", FieldKind::String, 15, false, false, 18, "TEL;TYPE=HOME,VOICE:"},
    {"TelefoneComercial", FieldKind::String, 15, false, false, 18, "TEL;TYPE=WORK,VOICE:"},
    {"Celular", FieldKind::String, 15, false, false, 18, "TEL;TYPE=CELL:"},
    {"Email", FieldKind::String, 60, false, false, 72, "EMAIL;TYPE=INTERNET:"},
};

inline constexpr int kContactFieldCount = int(std::size(kContactFields));
static_assert(kContactFieldCount == kEmailField + 1, "every field has its name in ContactField");

} // namespace ardelo
