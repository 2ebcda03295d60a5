#pragma once

// While alive, this thread runs without CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH in its effective set: the kernel then applies file
// and folder modes to it as to any user, also when the tests run as root.
// The capabilities stay permitted and come back at the end. When they
// cannot be dropped, the constructor raises std::runtime_error: a test that
// relies on modes binding must fail rather than pass on a file root may
// write anyway.

namespace ardelo::test {

class FileModesBind {
public:
    FileModesBind();
    ~FileModesBind();
    FileModesBind(const FileModesBind&) = delete;
    FileModesBind& operator=(const FileModesBind&) = delete;

private:
    unsigned m_effective[2] = {0, 0};
    bool m_changed = false;
};

} // namespace ardelo::test
