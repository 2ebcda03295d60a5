// Writes the seeds of the import fuzz targets: small vCard and CSV files of
// each kind the importer reads (first byte: 0 vCard, 1 CSV), and Paradox
// tables written with pxlib (plain, keyed, encrypted, version 5).
//   make_import_seeds TEXT_DIR PARADOX_DIR
extern "C" {
#include <paradox.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Writes two sets of starting files: contact texts into one folder and small Paradox tables into
// another. A text seed is one flag byte followed by the file's content, the layout the contact
// reading target takes apart. The tables go through pxlib, so PX_boot has to run before the first
// of them, and each holds the same three records under a different version, key or password
// setting. A file that cannot be opened ends the program with 1.
void writeSeed(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::exit(1);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

void writeTable(const std::string& path, int version, bool keyed, const char* password)
{
    pxdoc_t* doc = PX_new();
    const char* names[6] = {"ID", "Nome", "Telefone", "TelefoneComercial", "Celular", "Email"};
    // Bytes per field. They add up to 169, the size of the record buffer below, and fix the
    // offsets used there: Nome starts at 4 and Telefone at 4 + 60 = 64. A changed length means
    // changing those numbers too.
    const int lengths[6] = {4, 60, 15, 15, 15, 60};
    auto* fields = static_cast<pxfield_t*>(std::malloc(sizeof(pxfield_t) * 6));
    for (int i = 0; i < 6; ++i)
        fields[i] = pxfield_t{PX_strdup(doc, names[i]), char(i == 0 ? pxfAutoInc : pxfAlpha), lengths[i], 0};
    FILE* file = std::fopen(path.c_str(), "w+");
    if (file == nullptr || PX_create_fp(doc, fields, 6, file, keyed ? pxfFileTypIndexDB : pxfFileTypNonIndexDB) < 0)
        std::exit(1);
    PX_set_value(doc, "codepage", 850);
    doc->px_head->px_fileversion = version;
    if (keyed)
        doc->px_head->px_primarykeyfields = 1;
    if (password != nullptr)
        PX_set_parameter(doc, "password", password);
    std::vector<char> record(169);
    for (int row = 1; row <= 3; ++row) {
        std::fill(record.begin(), record.end(), 0);
        // Paradox stores a number with its high byte first and its sign bit flipped, so that
        // stored bytes sort like the values: row 1 becomes 80 00 00 01.
        const unsigned id = unsigned(row) ^ 0x80000000u;
        record[0] = char(id >> 24), record[1] = char(id >> 16), record[2] = char(id >> 8), record[3] = char(id);
        // Byte 87 is a c with cedilla in code page 850, the one set above, so the reader has to
        // convert it.
        const std::string name = "Contato \x87" + std::to_string(row);
        std::memcpy(record.data() + 4, name.data(), name.size());
        std::memcpy(record.data() + 64, "1133334444", 10);
        PX_put_record(doc, record.data());
    }
    PX_close(doc);
    PX_delete(doc);
    std::fclose(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const std::string text = argv[1], tables = argv[2];
    PX_boot();
    using namespace std::string_literals;  // literals that keep their NUL bytes
    // The flag byte is a literal of its own because a hex escape takes every hex digit after it:
    // joined, \x00 would swallow the BE of BEGIN. The s suffix covers the whole joined literal and
    // keeps its length; as a plain C string a vCard seed would end at its first byte, empty.
    const std::pair<const char*, std::string> seeds[] = {
        {"vcard21", "\x00" "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Silva;Jo=C3=A3o=\r\n;;;\r\n"
                    "TEL;CELL;PREF:+5511987654321\r\nEMAIL;INTERNET:a@b.c\r\nAGENT:\r\nBEGIN:VCARD\r\nFN:x\r\nEND:VCARD\r\nEND:VCARD\r\n"s},
        {"vcard30", "\x00" "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana\\, Bia\r\n  dobrada\r\nitem1.TEL;TYPE=WORK,VOICE:1\r\nEND:VCARD\r\n"s},
        {"vcard40", "\x00" "BEGIN:VCARD\nVERSION:4.0\nFN:Caio\nTEL;VALUE=uri;TYPE=\"cell,voice\";PREF=1:tel:+55\nEND:VCARD\n"s},
        {"google", "\x01" "First Name,Last Name,E-mail 1 - Label,E-mail 1 - Value,Phone 1 - Label,Phone 1 - Value\r\n"
                   "Ana,Souza,* Home,a@b.c,Mobile,1 ::: 2\r\n"s},
        {"outlook", "\x01" "\"First Name\";\"Last Name\";\"Business Phone\";\"Mobile Phone\";\"E-mail Address\"\r\n\"Jo\xE3o\";\"\";\"1\";\"2\";\"\"\r\n"s},
        {"own", "\x01" "\xEF\xBB\xBFID;Nome;Telefone;TelefoneComercial;Celular;Email\r\n1;'=1;'0800;;\"a;b\";x\r\n"s},
        {"utf16", "\x01" "\xFF\xFEN\0a\0m\0e\0\t\0E\0-\0m\0a\0i\0l\0\n\0A\0\t\0x\0\n\0"s},
        {"vcard21-quirks", "\x00" "BEGIN:VCARD\rVERSION:2.1\rN;CHARSET=SHIFT_JIS:\x8E\x52;\x91\xBE\r# nota\r"
                           "ADR:;;Rua\\\rApto: 3;;\rTEL;WORK;FAX:1\rPHOTO;ENCODING=BASE64:\rAAAA\r\rORG:\xE9\rEND:VCARD\r"s},
        {"vcard30-fold-in-utf8", "\x00" "BEGIN:VCARD\r\r\nVERSION:3.0\r\r\nFN:\xCE\r\r\n \xBA\r\r\nEND:VCARD\r\r\n"s},
        {"linkedin", "\x01" "Notes:\n\"Some, notes\"\n\nFirst Name,Last Name,Email Address\nAna,Lima,a@b.c\nJos\xE9,,\n"s},
    };
    for (const auto& [name, bytes] : seeds)
        writeSeed(text + "/" + name, bytes);
    writeTable(tables + "/plain.db", 70, false, nullptr);
    writeTable(tables + "/version5.db", 50, false, nullptr);
    writeTable(tables + "/keyed.db", 70, true, nullptr);
    writeTable(tables + "/encrypted.db", 70, false, "segredo");
    return 0;
}
