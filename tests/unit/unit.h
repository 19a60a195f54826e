// Shared pieces of the unit tests: a temporary directory, DOS paths of host
// files, a reset of the program state, and the record of the faked calls.
#pragma once

#include <commdlg.h>
#include <win16ext.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "app/maudio.h"

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& host() const { return host_; }
    std::string dos() const;  // its DOS name, as the program sees it
    std::string file(const std::string& name) const { return host_ + "/" + name; }
    std::string dosFile(const std::string& name) const { return dos() + "\\" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;

private:
    std::string host_;
};

// Every variable of the program state back to its initial value.
void ResetProgramState();

// What the faked platform calls (fakes.cpp) were given and will answer.
struct MessageBoxCall {
    HWND owner;
    std::string text, caption;
    UINT style;
};
struct FileDialogCall {
    bool save;
    std::string title, initialDir, fileText, defExt;
    std::vector<std::string> filter;  // its strings up to the empty one
    DWORD filterIndex, flags, structSize, maxFile;
    HWND owner;
};
struct FileDialogReply {
    bool confirm;
    std::string path;
    DWORD filterIndex;  // 0: leave as it is
};
struct Fakes {
    std::map<int, std::string> dlgText;  // control id -> text
    std::vector<int> endDialog;
    HCURSOR cursor = 0;
    std::vector<HCURSOR> setCursor;
    std::vector<MessageBoxCall> boxes;
    int boxResult = IDOK;
    std::vector<FileDialogCall> fileDialogs;
    std::deque<FileDialogReply> replies;
    void clear() { *this = Fakes(); }
};
extern Fakes g_fake;
