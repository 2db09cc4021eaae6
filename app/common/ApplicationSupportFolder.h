#pragma once
// The application's own folder for its files (the history archive, the capacity log):
// platform::Folders::applicationSupport(), ~/.local/share/Ampervale. There is no other location
// and no fallback. Main thread only.

#include <QString>

class ApplicationSupportFolder
{
public:
    // The folder's path; "" when the platform knows no location (logged at fault level on every
    // call: "Could not access persistent data: OS does not know default location."). Nothing is
    // created here.
    static QString pathOfApplicationSupportFolder();

    // Whether a file named fileName can be written in the folder, creating the folder (with its
    // parents) when nothing is there yet:
    // - an empty name or no folder path: false, no message;
    // - nothing at the folder path: created; false when that fails ("Cannot work with persistent
    //   data: support folder could not be created."), else true;
    // - a folder there: false when the file's path is a folder ("Cannot work with persistent data:
    //   destination path blocked by user folder."), else true;
    // - anything else there: false ("Cannot work with persistent data: folder path blocked by user
    //   file.").
    // A link that leads nowhere, at the folder or on the way to it, is followed: what it names is
    // made. whyNot, when given, gets the reason of a false answer (the system's own, in English);
    // the path is named in it.
    static bool prepareFolderToUseFileWithName(const QString &fileName, QString *whyNot = nullptr);
};
