#pragma once

#include "Contact.h"
#include "Field.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace ardelo {

class DataSource;

enum class RecordState { Closed, Browsing, Editing, Inserting };

// Table1: the contact table over the phone book file. Keeps one current
// record, a record state and a window of records about the current one (the
// view, NameOrderWindow) that the list draws. Order of records: name order, letter case and
// accents ignored, ties by ID. Every operation raises Error on failure and
// leaves the table as its contract says; nothing here shows anything.
//
// The object name (setObjectName) is the component name put in front of
// errors about the table as a whole ("Table1: ...").
class ContactTable : public QObject {
public:
    explicit ContactTable(QObject* parent = nullptr);
    ~ContactTable() override;   // closes: a pending record is dropped, its lock released

    // Told how far a long repair of name keys has come, `done` of `total`
    // steps: after another program added or renamed many contacts, the
    // first read (at opening, or any later one) recomputes their keys and
    // may take seconds. Called on this thread between the repair's steps;
    // must not raise. Nothing is told of short repairs.
    using RepairProgress = std::function<void(qint64 done, qint64 total)>;
    void setRepairProgress(RepairProgress progress);

    // Told true when an operation has waited about a second for the server
    // (the event loop keeps going meanwhile, without user input), and false
    // when the wait ends: a busy cursor. Must not raise.
    void setServerWait(std::function<void(bool waiting)> wait);

    // The file to open; relative names are resolved against the current
    // working directory when open() runs. Default "banco.db".
    void setFilePath(const QString& name);
    QString filePath() const;

    // Opens the file (never creating it), binds the six fields, makes the
    // first record current and enters Browsing. A file that cannot be opened
    // for writing is opened read-only. On any failure raises and stays Closed.
    void open();
    // Closes without writing; a pending record is dropped. Never raises.
    void close() noexcept;

    bool isOpen() const;
    bool isReadOnly() const;   // opened for reading only
    // What to tell the user once, after opening ("" for nothing): why a book
    // that may be written opened read-only all the same.
    QString openingNotice() const;
    // Raises DatabaseError when read-only, saying why where that is known.
    void requireWritable() const;
    RecordState state() const;
    bool modified() const;     // the pending record's modified flag

    // The six fields, in the fixed order of ContactFields.h (ID first).
    static constexpr int kFieldCount = kContactFieldCount;
    Field& field(int index);
    const Field& field(int index) const;
    // Case-insensitive lookup; raises "Table1: Field '%s' not found".
    Field& fieldByName(const QString& name);
    Field* findField(const QString& name);

    // --- operations -----------------------------------------------------
    // Editing/Inserting: every bound control puts its text into its field
    // (UpdateRecord), then WritePending if modified, else DiscardPending.
    // Browsing: nothing.
    void SettlePending();
    // Required check in field order (FocusControl to the bound control, then
    // "Field 'Nome' must have a value"); stores the record durably (an edit
    // replaces the stored one and releases its lock; a new one gets its ID);
    // reads it back; Browsing, with the record current on the same view row.
    // On failure the record stays pending with its values and modified flag.
    void WritePending();
    // Drops the pending record (see the table's rules); never touches the file.
    void DiscardPending();
    // SettlePending, then a new blank record at the end of the view: Inserting.
    void AppendBlank();
    // Editing/Inserting: nothing. Browsing and empty: a new blank record.
    // Browsing with a record: locks it, reads it again, Editing.
    void StartEdit();
    // Inserting: DiscardPending. Otherwise removes the stored record (pending
    // changes dropped); the next record becomes current on the same row, or
    // the previous when it was the last.
    void DeleteCurrent();
    // True when there is no current record (empty and nothing being inserted).
    bool HasNoRecords() const;
    // SettlePending, then the first record whose `fieldName` field begins with
    // `text` (case and accents ignored) becomes current, placed on view row
    // (viewRows - 1) / 2 as far as records before it allow. Returns whether
    // one was found; when not, nothing moves. Only the name field can be
    // searched; another existing field raises "Table1: Field '%s' cannot be
    // searched", an unknown one "Table1: Field '%s' not found" (both before
    // anything is settled).
    bool FindNamePrefix(const QString& fieldName, const QString& text);

    // The moves of the list. Each settles the pending record first; if that
    // fails nothing moves.
    void MoveTo(int viewRow);   // the record shown on that row of the view
    void MoveBy(int rows);      // down (positive) or up; stops at the ends
    void MoveFirst();
    void MoveLast();

    // --- the view -------------------------------------------------------
    // How many rows the list can show (at least 1; 1 until set); refills the
    // view about the current record without settling a pending one, and
    // tells ViewChanged.
    void setViewRows(int rows);
    // Reads the view again about the current contact, as when another
    // program changed the file (after this program imported contacts into
    // it); while a record is pending, once it is settled. The current
    // contact moves up as far as needed to show `roomBelow` rows after it
    // (the contacts just imported that follow it), never past the top.
    void showStoredChanges(int roomBelow = 0);
    int viewRows() const;
    int rowCount() const;              // rows filled, at most viewRows()
    int currentRow() const;            // row of the current record, -1 when none
    const ViewRow& row(int index) const;  // the pending record's row shows its Nome field's value
    bool atFirst() const;              // the current record is the first in order (or none)
    bool atLast() const;               // the current record is the last in order (or none)

    // Used by DataSource.
    void addDataSource(DataSource* source);
    void removeDataSource(DataSource* source);

private:
    friend class Field;
    struct Impl;
    const std::unique_ptr<Impl> d;
};

} // namespace ardelo
