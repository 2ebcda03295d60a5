#include "DataLineEdit.h"

#include "Application.h"
#include "table/ContactTable.h"
#include "table/Field.h"
#include "transfer/ValueFit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QValidator>

#include <algorithm>
#include <functional>
#include <memory>

using ardelo::DataEvent;
using ardelo::Field;
using ardelo::FieldKind;
using ardelo::RecordState;

namespace {

int codePointCount(QStringView text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return count;
}

// Start of the code point that ends at `end` (a surrogate pair counts as one).
qsizetype previousCodePoint(const QString& text, qsizetype end)
{
    if (end >= 2 && text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate())
        return end - 2;
    return end - 1;
}

// Drops from `input` what goes over `limit` code points: the new characters
// end at `pos`, so the surplus goes from just before it (a 61st typed
// character vanishes, a long paste is cut); what is still over did not come
// in at the cursor and goes from the end.
void cutBeforeCursor(QString& input, int& pos, int limit)
{
    int excess = codePointCount(input) - limit;
    if (excess <= 0)
        return;
    qsizetype start = std::clamp<qsizetype>(pos, 0, input.size());
    const qsizetype end = start;
    for (; excess > 0 && start > 0; --excess)
        start = previousCodePoint(input, start);
    input.remove(start, end - start);
    pos = int(start);
    while (excess-- > 0)
        input.chop(input.size() - previousCodePoint(input, input.size()));
}

// Keeps a box within its field's size, counted in code points as the field
// counts it, by the rule the importer fits a value with: a phone that goes
// over loses its spacing and punctuation before any digit, and only what
// still does not fit is cut; an e-mail that would go over is refused whole
// (cut, it would be another address); any other text is cut.
class FieldSizeLimit final : public QValidator {
public:
    FieldSizeLimit(int limit, ardelo::io::ValueKind kind, std::function<void()> refused, QObject* parent)
        : QValidator(parent)
        , m_limit(limit)
        , m_kind(kind)
        , m_refused(std::move(refused))
    {
    }

    State validate(QString& input, int& pos) const override
    {
        // A paste or a drop of several lines (or with tabs) comes in as one.
        input = ardelo::toOneLine(input, &pos);
        if (codePointCount(input) <= m_limit)
            return Acceptable;
        switch (m_kind) {
        case ardelo::io::ValueKind::Email:
            m_refused();
            return Invalid;
        case ardelo::io::ValueKind::Phone:
            // The cursor stays after the same character it followed.
            pos = int(ardelo::io::compactPhone(input.left(std::clamp<qsizetype>(pos, 0, input.size()))).size());
            input = ardelo::io::compactPhone(input);
            break;
        case ardelo::io::ValueKind::Text:
            break;
        }
        cutBeforeCursor(input, pos, m_limit);
        return Acceptable;
    }

private:
    int m_limit;
    ardelo::io::ValueKind m_kind;
    std::function<void()> m_refused;
};

// Characters that the kind of field can hold (what a typed key is checked against).
bool acceptsCharacter(const Field& field, QChar character)
{
    switch (field.kind()) {
    case FieldKind::AutoInc:
        return character.isDigit() || character == u'+' || character == u'-';
    case FieldKind::String:
        return true;
    }
    return true;
}

// A printable character typed by the user (no Ctrl/Alt/Meta chord).
bool isTypedCharacter(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const QString text = event.text();
    return !text.isEmpty() && text[0].unicode() >= 32 && text[0].unicode() != 127
        && (event.modifiers() & chord) == Qt::NoModifier;
}

// The keys that change the text and so must first start editing.
bool changesText(const QKeyEvent& event)
{
    if (isTypedCharacter(event))
        return true;
    if (event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete)
        return true;
    for (const QKeySequence::StandardKey key : {QKeySequence::Paste, QKeySequence::Cut,
             QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
             QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine}) {
        if (event.matches(key))
            return true;
    }
    return false;
}

// Keyboard entries select the whole text; a click, or coming back from a
// menu or another window, leaves the selection alone.
bool entersByKeyboard(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::MenuBarFocusReason:
    case Qt::OtherFocusReason:
        return true;
    case Qt::MouseFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::NoFocusReason:
        return false;
    }
    return false;
}

// The focus only went to a menu or another window; it comes back here.
bool isTemporaryFocusLoss(Qt::FocusReason reason)
{
    return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
}

QString withShortcut(const QString& text, QKeySequence::StandardKey key)
{
    const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
    return shortcut.isEmpty() ? text : text + u'\t' + shortcut;
}

} // namespace

DataLineEdit::DataLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!m_loading)
            m_changed = true;
    });
}

DataLineEdit::~DataLineEdit() = default;

void DataLineEdit::setDataField(const QString& name)
{
    m_link.setFieldName(name);
    reload();
}

void DataLineEdit::setDataSource(ardelo::DataSource* source)
{
    if (m_link.dataSource() == source)
        return;
    m_link.setDataSource(source);
    reload();
}

ardelo::ContactTable* DataLineEdit::table() const
{
    return m_link.table();
}

Field* DataLineEdit::field() const
{
    return m_link.field();
}

bool DataLineEdit::tablePending() const
{
    const ardelo::ContactTable* const t = table();
    if (t == nullptr)
        return false;
    switch (t->state()) {
    case RecordState::Editing:
    case RecordState::Inserting:
        return true;
    case RecordState::Closed:
    case RecordState::Browsing:
        return false;
    }
    return false;
}

bool DataLineEdit::fieldWritable() const
{
    const Field* const f = field();
    return f != nullptr && !f->readOnly() && !f->table().isReadOnly();
}

bool DataLineEdit::takeChange()
{
    return fieldWritable() && m_link.dataSource()->edit();
}

void DataLineEdit::changeBy(void (QLineEdit::*change)())
{
    ardelo::guarded([&] {
        if (takeChange())
            (this->*change)();
    });
}

void DataLineEdit::dataEvent(DataEvent event, const Field* changed)
{
    switch (event) {
    case DataEvent::ActiveChanged:
    case DataEvent::RecordChanged:
        reload();
        break;
    case DataEvent::FieldChanged:
        if (changed != nullptr && changed == field()) {
            if (changed->text() != text())
                reload();
            else
                m_changed = false;  // box and field agree
        }
        break;
    case DataEvent::UpdateRecord:
        if (m_changed)
            putText();
        break;
    case DataEvent::FocusControl:
        if (changed != nullptr && changed == field())
            setFocus(Qt::OtherFocusReason);
        break;
    case DataEvent::StateChanged:
    case DataEvent::ViewChanged:
        break;
    }
}

// Shows the field's value; never a change by the user.
void DataLineEdit::reload()
{
    applyFieldLimits();
    const Field* const f = field();
    const QString value = f != nullptr ? f->text() : QString();
    // The same text is left alone, so that a key that starts editing (which
    // reads the record again) still acts on the user's cursor and selection.
    if (value != text()) {
        m_loading = true;
        setText(value);
        // setText leaves the cursor at the end, which scrolls a text longer
        // than the box to its tail; a contact shown is read from its start.
        setCursorPosition(0);
        m_loading = false;
    }
    m_changed = false;
    updateAlignment();
}

void DataLineEdit::putText()
{
    Field* const f = field();
    if (f == nullptr)
        return;
    try {
        f->setText(text());
    } catch (...) {
        selectAll();
        setFocus(Qt::OtherFocusReason);
        throw;
    }
    m_changed = false;
}

void DataLineEdit::applyFieldLimits()
{
    const Field* const f = field();
    const int size = f != nullptr ? f->size() : 0;
    if (size == m_sizeLimit)
        return;
    m_sizeLimit = size;
    delete validator();
    if (size > 0) {
        const ardelo::io::ValueKind kind = ardelo::io::valueKindOf(f->index());
        // A huge paste is cut cheaply before the code points are counted: a
        // name at no more UTF-16 units than `size` code points can take; a
        // phone or an e-mail only far beyond, as the phone's punctuation
        // goes first and the e-mail is refused rather than cut.
        setMaxLength(kind == ardelo::io::ValueKind::Text ? 2 * size : 32767);
        // The box's usual answer to a change it cannot take; never for the
        // text of a record (another program's longer e-mail is shown whole).
        const auto refused = [this] {
            if (!m_loading)
                QApplication::beep();
        };
        setValidator(new FieldSizeLimit(size, kind, refused, this));
    } else {
        setMaxLength(32767);
        setValidator(nullptr);
    }
}

void DataLineEdit::updateAlignment()
{
    const Field* const f = field();
    const bool number = f != nullptr && f->kind() == FieldKind::AutoInc;
    setAlignment((number && !hasFocus() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

void DataLineEdit::keyPressEvent(QKeyEvent* event)
{
    ardelo::guarded([&] {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            // The first Escape takes back what was typed into this box; one
            // with nothing of its own to take back drops the pending contact,
            // as Escape in the list does (a contact that cannot be written
            // keeps sending the focus back to a box).
            ardelo::ContactTable* const t = table();
            if (!m_changed && t != nullptr && tablePending())
                t->DiscardPending();
            reload();
            selectAll();
            event->accept();
            return;
        }
        if (changesText(*event)) {
            const Field* const f = field();
            if (f != nullptr && isTypedCharacter(*event) && !acceptsCharacter(*f, event->text()[0])) {
                QApplication::beep();
                event->accept();
                return;
            }
            if (takeChange())
                QLineEdit::keyPressEvent(event);
            else
                event->accept();  // refused without a word
            return;
        }
        if (tablePending() && fieldWritable())
            QLineEdit::keyPressEvent(event);
        else
            keyPressWhileLocked(event);
    });
}

// Moving, selecting and copying work in every state; whatever else a key
// might do to the text (undo, an editing chord of the platform) is refused.
void DataLineEdit::keyPressWhileLocked(QKeyEvent* event)
{
    setReadOnly(true);
    QLineEdit::keyPressEvent(event);
    setReadOnly(false);
}

void DataLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    updateAlignment();
    const bool firstActivation = event->reason() == Qt::ActiveWindowFocusReason && !m_everFocused;
    m_everFocused = true;
    if (entersByKeyboard(event->reason()) || firstActivation)
        selectAll();
}

void DataLineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (isTemporaryFocusLoss(event->reason()))
        return;
    updateAlignment();
    ardelo::guarded([this] {
        if (m_changed)
            putText();
    });
}

QMenu* DataLineEdit::createContextMenu()
{
    auto* menu = new QMenu(this);
    const bool writable = fieldWritable();
    const bool selected = hasSelectedText();
    const auto add = [&](const QString& text, QKeySequence::StandardKey key, bool enabled, auto slot) {
        QAction* action = menu->addAction(key == QKeySequence::UnknownKey ? text : withShortcut(text, key));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
    };
    // Qt's own words for its line edit's menu, in the language of Qt's texts.
    const auto qtText = [](const char* text) { return QCoreApplication::translate("QLineEdit", text); };
    add(qtText("&Undo"), QKeySequence::Undo, writable && isUndoAvailable(), [this] { changeBy(&QLineEdit::undo); });
    menu->addSeparator();
    add(qtText("Cu&t"), QKeySequence::Cut, writable && selected, [this] { changeBy(&QLineEdit::cut); });
    add(qtText("&Copy"), QKeySequence::Copy, selected, [this] { copy(); });
    add(qtText("&Paste"), QKeySequence::Paste, writable && !QGuiApplication::clipboard()->text().isEmpty(),
        [this] { changeBy(&QLineEdit::paste); });
    add(qtText("Delete"), QKeySequence::UnknownKey, writable && selected, [this] { changeBy(&QLineEdit::del); });
    menu->addSeparator();
    add(qtText("Select All"), QKeySequence::SelectAll, !text().isEmpty(), [this] { selectAll(); });
    return menu;
}

void DataLineEdit::contextMenuEvent(QContextMenuEvent* event)
{
    const std::unique_ptr<QMenu> menu(createContextMenu());
    menu->setObjectName(QStringLiteral("DataLineEditContextMenu"));
    menu->exec(event->globalPos());
}

void DataLineEdit::dragEnterEvent(QDragEnterEvent* event)
{
    if (fieldWritable())
        QLineEdit::dragEnterEvent(event);
    else
        event->ignore();
}

void DataLineEdit::dragMoveEvent(QDragMoveEvent* event)
{
    if (fieldWritable())
        QLineEdit::dragMoveEvent(event);
    else
        event->ignore();
}

void DataLineEdit::dropEvent(QDropEvent* event)
{
    ardelo::guarded([&] {
        if (takeChange())
            QLineEdit::dropEvent(event);
        else
            event->ignore();
    });
}

void DataLineEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const bool changes = !event->commitString().isEmpty() || !event->preeditString().isEmpty()
        || event->replacementLength() > 0;
    if (!changes) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    ardelo::guarded([&] {
        if (takeChange())
            QLineEdit::inputMethodEvent(event);
        else
            event->ignore();
    });
}
