// The shell's helpers for the rest of the application: file names from times, capture paths and folders,
// scale-bar and tick steps, the fitting zoom, error reports, the clipboard's text, metadata coordinates.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <optional>
#include <string>

#include "platform/win32.h"
#include "platform/wstr.h"

class CWnd;

struct LocalTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTime NowLocal();

// The file-name text of a time by pattern 0 to 5 (the local time now when none is given):
// 0 "yymmddHHMMSS", 1 "yyyymmddHHMMSS", 2 "yy-mm-dd-HH-MM-SS", 3 "yyyy-mm-dd-HH-MM-SS",
// 4 "yyyymmddHHMMSSsss", 5 "yyyy-mm-dd-HH-MM-SS-sss"; any other pattern gives pattern 0.
WString FormatTimeFileName(int pattern, const LocalTime* time = nullptr);

// The nine characters a file name may not hold: < > : / \ | ? * and the double quotation mark.
bool IsValidFileNameText(WStringView text);
WString StripForbiddenFileChars(WStringView text);
// "tif (TIFF)" gives "tif"; a text whose first character is a blank stays as it is.
WString CutAtFirstBlank(WStringView text);

// The standard edition's date subfolders: 0 none, 1 "%Y%m%d", 2 "%Y/%m/%d".
WString AppendDateSubfolder(WStringView base, int scheme, const LocalTime* time = nullptr);
// The astronomy edition's: 0 none, 1 target, 2 "%Y%m%d", 3 "%Y/%m/%d", 4 target then "%Y%m%d", 5 target then
// "%Y/%m/%d", 6 "%Y%m%d" then target, 7 "%Y/%m/%d" then target; a target of "NA" counts as none.
WString AppendAstroSubfolder(WStringView base, int scheme, WStringView target, const LocalTime* time = nullptr);

// The folder for automatic saving from the profile value <section>/"Path", else the documents folder joined
// with the program's display name (the current folder when there is no documents folder); created when asked.
bool GetProfileSavePath(CWnd* owner, WString& path, WStringView section, bool create);

// e = MulDiv(180, dpiY, 96) × unitRatio ÷ valuePerPixel × denominator ÷ numerator brought into [1, 10) by
// powers of ten (their count in exponent); a factor above 1 multiplies e and moves further tens into the
// result; returns 1, 2 or 5 times those tens. 1 with exponent 0 when the inputs give no length.
int CalcScalebarLength(double unitRatio, int& exponent, double valuePerPixel, double numerator, double denominator,
                       int factor, int dpiY);
int CalcScalebarLength(double unitRatio, int& exponent, double valuePerPixel, double numerator, double denominator,
                       int factor);
// The ruler's pixel step: x = MulDiv(100, 96, dpiY) × numerator ÷ denominator; 500, 200, 100, 50, 20, 10,
// 5, 2 or 1 by x.
int CalcTickStep(int numerator, int denominator, int dpiY);
int CalcTickStep(int numerator, int denominator);

// The zoom at which an image fits a client area (less a margin of 28 pixels at 96 DPI and the child
// frame's caption), from the view's zoom steps: the largest step not above 1:1 (allowEnlarge: any step) at
// which the image fits. An area without size gives the zoom for `fallback` (the maximised window).
struct ZoomRatio {
  int numerator = 1, denominator = 1;
  friend bool operator==(const ZoomRatio&, const ZoomRatio&) = default;
};
ZoomRatio CalcFitZoom(int clientWidth, int clientHeight, int imageWidth, int imageHeight, bool allowEnlarge,
                      int captionHeight, SIZE fallback);

// The zoom steps of the image view: 30 steps from 1/20 to 16/1.
constexpr int kZoomStepCount = 30;
ZoomRatio ZoomStepAt(int index);
// The index of the step equal to the ratio, or of the largest step below it (0 for ratios below the first).
int ZoomStepIndex(ZoomRatio r);
// The ratio limited to [1/20, 16/1], compared by cross multiplication.
ZoomRatio ClampZoom(ZoomRatio r);

// A warning box with the system's text of the thread's last error; "%s. 0x%08x" with "ids_errgeneric" and the
// number when the system has none; "ids_errgeneric" alone without an error.
void ReportLastError();
void ReportSystemError(DWORD error);
// The system's text of an error number (empty when it has none).
WString SystemErrorText(DWORD error);
// The text of ReportSystemError's box.
WString SystemErrorMessage(DWORD error);

// Puts the text on the clipboard; nothing for a null text or a clipboard that cannot be had.
void CopyTextToClipboard(const char16_t* text, CWnd* owner);

// A metadata coordinate as signed degrees: decimal degrees ("45.5", "-7.25") or degrees, minutes and seconds
// ("45°30'15\"", "45 30 15") with an optional hemisphere letter (N/S for latitudes, E/W for longitudes; S and
// W negative). False when it cannot be read or lies outside ±90 (latitude) or ±180 (longitude).
bool ParseMetadataNumber(WStringView text, double& degrees, bool latitude);

// The program's file in the user's application-data folder, created up to the program's folder:
// <data>/<company>/<program>/<program><ext>. False when the folder cannot be made.
bool GetLocalAppDataFile(WString& path, WStringView ext, WStringView company, WStringView program);
// An installed file of the program: the program file's name with the extension ext, in the folder above the
// program's folder when it is there, else in the program's folder (whether there or not). FindInstallFile does
// it for the running program; false only when its file name cannot be had.
WString InstallFileOf(const QString& programFile, WStringView ext);
bool FindInstallFile(WString& path, WStringView ext);
// <temp>/<program>/<new UUID>: the folder is made, the UUID path is not.
bool MakeTempGuidPath(WString& path, WStringView program);

// What the name of an automatic capture is made from.
struct CaptureNaming {
  WString folder;           // base folder (given, or from GetProfileSavePath)
  int subfolderScheme = 0;  // the edition's scheme
  bool astronomy = false;
  WString target;           // astronomy edition
  int nameFormat = 4;       // 0..5 time patterns, 6 running number
  WString prefix;
  WString fileType = u"tif";  // the capture file type text
  bool fitsType = false;      // astronomy edition with a FITS type chosen
};
struct CaptureFileOptions {
  WString extension;
  bool raw = false, wide = false;
};
// The full path of an automatic capture: folder, subfolders, name by the format (the running number "%04u"
// when the format is 6: the given sequence number, else the application's counter, which it advances), the
// prefix and the extension by format ("dng", or "fit" in the astronomy edition, for RAW; "tif" for 48 bits
// unless FITS is chosen; else the file type); made unique by "(%d)" suffixes under the naming lock; the folder
// is created. Empty when the folder cannot be made.
// With reserved (guarded by the naming lock), a name in it counts as taken and the chosen name is added, so
// a name handed to a job that is not written yet is not handed out again.
WString MakeCaptureFilePath(const CaptureNaming& n, const LocalTime* time, bool raw, bool wide, uint32_t sequence,
                            uint32_t& runningNumber, CaptureFileOptions* options, std::mutex* namingLock,
                            std::set<WString>* reserved = nullptr);
