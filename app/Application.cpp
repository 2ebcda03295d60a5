// Placeholder until the shell lands.
#include "Application.h"
#include <QWidget>
namespace ardelo {
Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}
Application::~Application() = default;
Application* Application::instance() { return static_cast<Application*>(QCoreApplication::instance()); }
void Application::setTitle(const QString& title) { m_title = title; }
QWidget* Application::mainForm() const { return m_forms.empty() ? nullptr : m_forms.front().get(); }
int Application::run() { if (mainForm()) mainForm()->show(); const int rc = exec(); while (!m_forms.empty()) m_forms.pop_back(); return rc; }
int Application::messageBox(const QString& t, const QString& c, unsigned f) { return m_messageBoxHandler ? m_messageBoxHandler(t, c, f) : answer::Failed; }
void Application::setMessageBoxHandler(MessageBoxHandler h) { m_messageBoxHandler = std::move(h); }
void Application::ReportError(const std::exception&) {}
QString Application::reportText(const QString& m) { return m; }
QString Application::startupFailureText(const std::exception& e) { return QString::fromUtf8(e.what()); }
void Application::registerForm(std::unique_ptr<QWidget> form) { m_forms.push_back(std::move(form)); }
void Application::reportStartupFailure(const std::exception&) {}
void guarded(const std::function<void()>& handler) noexcept { try { handler(); } catch (const std::exception& e) { if (auto* a = Application::instance()) a->ReportError(e); } catch (...) {} }
}
