// "Imprimir contatos...": the pages as a PDF, read back with pdftotext as a
// reader sees them (the print dialog answered through the printing's seam).
#include "ContactPrinting.h"
#include "ContactSheet.h"
#include "MainWindowFixture.h"
#include "PrintModule.h"

#include <QFile>
#include <QMenu>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/mount.h>

namespace ardelo::test {
namespace {

// The text of every page of a PDF, in reading order, or nothing when
// pdftotext cannot read it.
QStringList pagesOf(const QString& pdf)
{
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!reader.waitForFinished(120000) || reader.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The lines of a page that show a contact: those of the table, after the
// column titles and before the foot.
QStringList contactLines(const QString& page)
{
    QStringList lines;
    bool inTable = false;
    for (const QString& line : page.split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("Telefone Comercial"))) {
            inTable = true;
            continue;
        }
        if (line.contains(QStringLiteral("Página ")))
            break;
        if (inTable && !line.trimmed().isEmpty())
            lines << line.simplified();
    }
    return lines;
}

class Printing : public MainWindowTest {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        printmodule::setModulePath(QStringLiteral(ARDELO_PRINT_MODULE));
    }

    // Prints through the list's menu into a PDF file, the dialog answered.
    void printToPdf(const QString& pdf)
    {
        form->printing()->setPrinterChooser([pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        QTimer::singleShot(0, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr)
                return;
            for (QAction* action : menu->actions())
                if (action->text() == QStringLiteral("Imprimir contatos..."))
                    menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        pressKey(grid(), Qt::Key_Menu);
    }
};

// First in the file: the module is loaded once per process, by the tests
// after this one. Without it, printing alone fails, with one clear error.
TEST_F(MainWindowTest, AMissingPrintModuleIsOneErrorWhenPrinting)
{
    open({QStringLiteral("Ana")});
    const QString nowhere = QDir(book->folder()).filePath(QLatin1String(printmodule::kModuleName));
    printmodule::setModulePath(nowhere);
    guarded([&] { form->printing()->printContacts(); });
    flushReports();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].flags, unsigned(MessageBox::Critical));
    EXPECT_TRUE(boxes.calls()[0].text.contains(nowhere)) << boxes.calls()[0].text.toStdString();
    // The phone book itself is still worked.
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Ana")});
    printmodule::setModulePath(QStringLiteral(ARDELO_PRINT_MODULE));
}

TEST_F(Printing, TheListMenuPrintsEveryContactInNameOrderOnNumberedPages)
{
    // Enough contacts for three pages, inserted out of name order, one with
    // all its fields and one name longer than its column.
    QStringList names;
    for (int i = 130; i >= 1; --i)
        names << QStringLiteral("Contato %1").arg(i, 3, 10, QLatin1Char('0'));
    open(names);
    book->insert({QStringLiteral("Álvaro Souza"), QStringLiteral("3333-1111"), QStringLiteral("4004-0001"),
                  QStringLiteral("99999-0000"), QStringLiteral("alvaro@exemplo.com.br")});
    book->insert({QString(60, QLatin1Char('W')), QStringLiteral("1234"), {}, {}, {}});
    // The contact being typed is written first, and printed.
    clickButton("Button1");
    typeInto(box(2), QStringLiteral("Zeca"));
    pressKey(box(2), Qt::Key_F6);

    const QString pdf = QDir(book->folder()).filePath(QStringLiteral("contatos.pdf"));
    printToPdf(pdf);
    flushReports();
    EXPECT_TRUE(boxes.calls().empty()) << (boxes.calls().empty() ? "" : boxes.calls()[0].text.toStdString());

    const QStringList pages = pagesOf(pdf);
    ASSERT_GE(pages.size(), 2) << "no PDF, or one page only";
    QStringList lines;
    for (int page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(page + 1);
        const QString& text = pages[page];
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(book->path()))) << text.left(300).toStdString();
        EXPECT_TRUE(text.contains(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)));
        EXPECT_TRUE(text.contains(QStringLiteral("Página %1 de %2").arg(page + 1).arg(pages.size())));
        lines += contactLines(text);
    }
    ASSERT_EQ(lines.size(), 133);
    EXPECT_EQ(lines.front(), QStringLiteral("Álvaro Souza 3333-1111 4004-0001 99999-0000 alvaro@exemplo.com.br"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Contato 001")));
    EXPECT_TRUE(lines[130].startsWith(QStringLiteral("Contato 130")));
    // The long name is cut where its column ends, before the phone.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^W+… 1234$")).match(lines[131]).hasMatch())
        << lines[131].toStdString();
    EXPECT_EQ(lines[132], QStringLiteral("Zeca"));
}

TEST_F(Printing, CancelPrintsNothingAndIsToldAsInformation)
{
    QStringList names;
    for (int i = 0; i < 5000; ++i)
        names << QStringLiteral("Contato %1").arg(i);
    open(names);
    const QString pdf = QDir(book->folder()).filePath(QStringLiteral("contatos.pdf"));
    form->printing()->setPrinterChooser([pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    QTimer::singleShot(0, [&] {
        if (auto* progress = form->findChild<QProgressDialog*>())
            progress->cancel();
    });
    guarded([&] { form->printing()->printContacts(); });
    flushReports();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Impressão cancelada."));
    EXPECT_EQ(boxes.calls()[0].flags, unsigned(MessageBox::Information));
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(Printing, AnEmptyPhoneBookPrintsItsHeadingAndAPDFThatCannotBeWrittenIsReported)
{
    open({});
    const QString pdf = QDir(book->folder()).filePath(QStringLiteral("vazia.pdf"));
    printToPdf(pdf);
    flushReports();
    const QStringList pages = pagesOf(pdf);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Página 1 de 1")));
    EXPECT_TRUE(contactLines(pages[0]).isEmpty());

    const QString nowhere = QDir(book->folder()).filePath(QStringLiteral("nao-existe/contatos.pdf"));
    printToPdf(nowhere);
    flushReports();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].flags, unsigned(MessageBox::Critical));
    EXPECT_TRUE(boxes.calls()[0].text.contains(nowhere)) << boxes.calls()[0].text.toStdString();
}

// A PDF file that does not reach the disk whole (the disk is full) is
// reported and removed, not left behind as if printed: Qt's writer itself
// says nothing.
TEST_F(Printing, APDFOnAFullDiskIsReportedAndRemoved)
{
    QTemporaryDir folder;
    const QByteArray where = QFile::encodeName(folder.path());
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here (not root?)";
    const auto unmount = qScopeGuard([&] { ::umount2(where.constData(), MNT_DETACH); });
    {
        QFile filler(folder.filePath(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(QByteArray(4096, 'x')) > 0) {
        }
    }
    open({QStringLiteral("Ana Souza"), QStringLiteral("Bruno Lima")});
    const QString pdf = folder.filePath(QStringLiteral("contatos.pdf"));
    printToPdf(pdf);
    flushReports();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].flags, unsigned(MessageBox::Critical));
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Não foi possível gravar %1 inteiro: o disco pode estar cheio. Libere "
                                                     "espaço e imprima de novo.")
                                         .arg(pdf));
    EXPECT_FALSE(QFile::exists(pdf));
}

// The sheet alone, on a PDF writer: pages follow from the rows that fit.
TEST(ContactSheet, PagesHoldWhatFitsAndCountFromTheTotal)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("folha.pdf"));
    int perPage = 0;
    {
        QPdfWriter writer(pdf);
        ContactSheet sheet(writer, QStringLiteral("Agenda de teste"), QDateTime(QDate(2024, 6, 1), QTime(9, 0)), 0);
        perPage = sheet.rowsPerPage();
    }
    ASSERT_GT(perPage, 10);
    for (const int rows : {perPage, perPage + 1}) {
        SCOPED_TRACE(rows);
        {
            QPdfWriter writer(pdf);
            ContactSheet sheet(writer, QStringLiteral("Agenda de teste"), QDateTime(QDate(2024, 6, 1), QTime(9, 0)), rows);
            EXPECT_EQ(sheet.pageCount(), rows == perPage ? 1 : 2);
            for (int row = 0; row < rows; ++row)
                sheet.addRow({QStringLiteral("Nome %1").arg(row), {}, {}, {}, {}});
        }
        const QStringList pages = pagesOf(pdf);
        ASSERT_EQ(pages.size(), rows == perPage ? 1 : 2);
        EXPECT_EQ(contactLines(pages.last()).size(), rows == perPage ? perPage : 1);
        EXPECT_TRUE(pages.last().contains(QStringLiteral("Página %1 de %1").arg(pages.size())));
        EXPECT_TRUE(pages.front().contains(QStringLiteral("Agenda de teste")));
    }
}

} // namespace
} // namespace ardelo::test
