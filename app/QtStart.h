#pragma once

// Qt ends the program inside QApplication's constructor when it cannot start (no platform
// plugin, no display): a fatal message, which a Windows program without a console shows
// nowhere, then an abort. While a QtStartGuard stands, such an end prints Qt's messages and
// the reason on stderr and exits with 1; the messages of a start that succeeds go on, once
// it goes, to where Qt sends them.
class QtStartGuard {
public:
    QtStartGuard();
    ~QtStartGuard();
    QtStartGuard(const QtStartGuard&) = delete;
    QtStartGuard& operator=(const QtStartGuard&) = delete;
};
