/*
 * Answers a screen reader's questions about the contact list, the link and the main window. Qt
 * asks the factory for an interface by class name; the list's interface then makes one row
 * interface per place in the view, when that row is first asked for, and keeps their ids. A row
 * stores no text or state: it goes back through the list's interface to the ContactList at each
 * question, so its answers follow what is shown at that moment.
 */
#include "Accessibility.h"

#include "ContactList.h"
#include "LinkLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QScrollBar>

#include <vector>

namespace accessibility {

namespace {

class ContactListInterface;

// One row of the list: its name, selected when it is the current contact.
// Rows are reached by their place in the view, so a row shows whatever
// contact the list shows there now.
class RowInterface : public QAccessibleInterface {
public:
    RowInterface(ContactListInterface* list, int row) : m_list(list), m_row(row) {}

    bool isValid() const override;
    // A row is painted by the list and has no QObject of its own, so Qt cannot tell from an object
    // whether the row still exists; isValid() works that out instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;

private:
    ContactList* list() const;

    // Not owned. The list's interface deletes its rows in its destructor, so this pointer holds
    // for as long as the row lives.
    ContactListInterface* m_list;
    int m_row;
};

class ContactListInterface : public QAccessibleWidget {
public:
    explicit ContactListInterface(ContactList* list)
        : QAccessibleWidget(list, QAccessible::List)
    {
    }

    ~ContactListInterface() override
    {
        // The rows were made with new and registered by hand; deleting them by id takes them out
        // of Qt's cache as well as freeing them.
        for (const QAccessible::Id id : m_rows)
            QAccessible::deleteAccessibleInterface(id);
    }

    ContactList* list() const { return static_cast<ContactList*>(widget()); }

    QString text(QAccessible::Text kind) const override
    {
        // A name set on the widget wins; the translated default fills in when there is none.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return QCoreApplication::translate("ContactList", "Contatos");
        return QAccessibleWidget::text(kind);
    }

    // The rows come first; the scroll bars (the widget's own children)
    // after them.
    int childCount() const override { return list()->shownRows() + scrollBars().size(); }

    // Indexes run over the shown rows and then the visible scroll bars. With 5 rows and one
    // visible bar, 0 to 4 are rows, 5 is the bar, and 6 gives null.
    QAccessibleInterface* child(int index) const override
    {
        const int rows = list()->shownRows();
        if (index < 0)
            return nullptr;
        if (index >= rows) {
            const std::vector<QScrollBar*> bars = scrollBars();
            const auto bar = std::size_t(index - rows);
            return bar < bars.size() ? QAccessible::queryAccessibleInterface(bars[bar]) : nullptr;
        }
        // Rows are made in order up to the one wanted, so m_rows[i] is the interface of row i. The
        // vector does not shrink with the view: a row no longer shown turns invalid and serves
        // again when the view grows.
        while (int(m_rows.size()) <= index) {
            auto* const row = new RowInterface(const_cast<ContactListInterface*>(this), int(m_rows.size()));
            // Registering hands the new row to Qt's cache and yields the id by which it is found
            // and later deleted.
            m_rows.push_back(QAccessible::registerAccessibleInterface(row));
        }
        return QAccessible::accessibleInterface(m_rows[std::size_t(index)]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
        // A row that was made earlier but lies beyond the rows shown now gives -1, in agreement
        // with childCount().
        for (std::size_t row = 0; row < m_rows.size(); ++row)
            if (m_rows[row] == id)
                return int(row) < list()->shownRows() ? int(row) : -1;
        const std::vector<QScrollBar*> bars = scrollBars();
        // Scroll bars have interfaces of their own in Qt's cache, so they are recognised by their
        // widget.
        for (std::size_t bar = 0; bar < bars.size(); ++bar)
            if (child->object() == bars[bar])
                return list()->shownRows() + int(bar);
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point comes in screen coordinates, while rowAt() works in the viewport's. Over the
        // title, or below the last row, it gives -1 and the base class looks for a child widget.
        const QPoint inViewport = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const int row = list()->rowAt(inViewport);
        return row >= 0 ? child(row) : QAccessibleWidget::childAt(x, y);
    }

    QAccessibleInterface* focusChild() const override
    {
        const int current = list()->currentShownRow();
        return list()->hasFocus() && current >= 0 ? child(current) : nullptr;
    }

private:
    // childCount(), child() and indexOfChild() share this order, vertical bar first; hidden bars
    // are left out and take no index.
    std::vector<QScrollBar*> scrollBars() const
    {
        std::vector<QScrollBar*> bars;
        for (QScrollBar* bar : {list()->verticalScrollBar(), list()->horizontalScrollBar()})
            if (bar->isVisible())
                bars.push_back(bar);
        return bars;
    }

    // Mutable because child(), const in Qt's interface, adds rows on demand.
    mutable std::vector<QAccessible::Id> m_rows;
};

ContactList* RowInterface::list() const
{
    return m_list->list();
}

bool RowInterface::isValid() const
{
    return m_list->isValid() && m_row < list()->shownRows();
}

QWindow* RowInterface::window() const
{
    return m_list->window();
}

QAccessibleInterface* RowInterface::parent() const
{
    return m_list;
}

QString RowInterface::text(QAccessible::Text kind) const
{
    return kind == QAccessible::Name ? list()->shownName(m_row) : QString();
}

QRect RowInterface::rect() const
{
    // rowCell() gives a null rectangle for a row not shown; it is passed on as an empty one rather
    // than mapped to a screen position.
    const QRect cell = list()->rowCell(m_row);
    if (cell.isNull())
        return {};
    return QRect(list()->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

QAccessible::State RowInterface::state() const
{
    QAccessible::State state;
    state.selectable = true;
    state.focusable = true;
    state.readOnly = true;
    // Selection and focus both follow the table's current row; focus also needs the list itself to
    // have it.
    const bool current = m_row == list()->currentShownRow();
    state.selected = current;
    state.focused = current && list()->hasFocus();
    state.invisible = !list()->isVisible();
    return state;
}

// The about link: a link whose press action does what a click does.
class LinkInterface : public QAccessibleWidget {
public:
    explicit LinkInterface(LinkLabel* link)
        : QAccessibleWidget(link, QAccessible::Link)
    {
        // Objects connected to activated() are thereby reported as controlled by the link.
        addControllingSignal(QStringLiteral("activated()"));
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<LinkLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& action) override
    {
        if (action == pressAction())
            static_cast<LinkLabel*>(widget())->activate();
    }

    QStringList keyBindingsForAction(const QString& action) const override
    {
        return action == pressAction() ? QStringList{QStringLiteral("F1")} : QStringList();
    }
};

// Qt takes over the interface returned here. For a class without one it tries the parent class's
// name, so null simply lets Qt go on to its own interfaces.
QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("ContactList"))
        if (auto* const list = qobject_cast<ContactList*>(object))
            return new ContactListInterface(list);
    if (className == QLatin1String("LinkLabel"))
        if (auto* const link = qobject_cast<LinkLabel*>(object))
            return new LinkInterface(link);
    // The main window is a plain widget, which Qt presents as a panel
    // ("filler"): a screen reader lists and announces windows by the frame
    // role, as it does a QMainWindow.
    if (className == QLatin1String("MainWindow") && object->isWidgetType())
        if (auto* const window = static_cast<QWidget*>(object); window->isWindow())
            return new QAccessibleWidget(window, QAccessible::Window);
    return nullptr;
}

} // namespace

void installInterfaces()
{
    // The initialiser of a local static runs on the first call alone, so the factory is installed
    // once however many controls call this.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace accessibility
