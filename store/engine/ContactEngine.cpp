#include "ContactEngine.h"

#include "PhoneBooks.h"
#include "UserText.h"

namespace ardelo {

QString readOnlyRefusal(const QString& reason)
{
    return reason.isEmpty() ? UserText::tr("Cannot modify a read-only dataset")
                            : UserText::tr("Cannot modify a read-only dataset: %1").arg(reason);
}

void ContactEngine::copyTo(const QString& path)
{
    // Made by the same code as every phone book file, and opened as every
    // caller opens one, so that it follows the rules of where it lies.
    createBook(path);
    try {
        {
            const std::unique_ptr<ContactEngine> copy = openPhoneBook(path, path, BookUse::Import);
            const std::unique_ptr<BulkInsert> writing = copy->beginBulkInsert(Duplicates::Kept);
            ContactValues values;
            qint64 highest = 0;
            readAll(ReadOrder::ById, {}, [&](const ContactBytes& contact) {
                for (int field = 1; field < kContactFieldCount; ++field)
                    values[field] = QString::fromUtf8(contact.values[field].data(), qsizetype(contact.values[field].size()));
                writing->add(values, QByteArray(contact.key.data(), qsizetype(contact.key.size())), contact.id);
                highest = std::max(highest, contact.id);
            });
            // The copy never gives again a number this phone book gave out.
            writing->countPast(std::max(highest, lastNumber()));
            writing->finish({});
            writing->commit();
        }
        syncToDisk(path);
    } catch (...) {
        removeBookFile(path);
        throw;
    }
}

} // namespace ardelo
