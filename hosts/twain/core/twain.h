// The records and constants of the TWAIN protocol that the data source uses,
// declared here from the protocol's definition (structures packed to 2 bytes,
// as the source manager and every host lay them out). Names keep the
// protocol's own spelling so that the dispatcher reads like the protocol.
#pragma once
#include <cstddef>
#include <cstdint>

namespace brivo::twain {

using TW_INT8 = int8_t;
using TW_INT16 = int16_t;
using TW_INT32 = int32_t;
using TW_UINT8 = uint8_t;
using TW_UINT16 = uint16_t;
using TW_UINT32 = uint32_t;
using TW_BOOL = uint16_t;
using TW_HANDLE = void*;
using TW_MEMREF = void*;
using TW_STR32 = char[34];
using TW_STR64 = char[66];
using TW_STR128 = char[130];
using TW_STR255 = char[256];

#pragma pack(push, 2)
struct TW_FIX32 {
  TW_INT16 Whole;
  TW_UINT16 Frac;
};
// Four edges, not an origin and a size: width is Right minus Left.
struct TW_FRAME {
  TW_FIX32 Left, Top, Right, Bottom;
};
struct TW_VERSION {
  TW_UINT16 MajorNum, MinorNum, Language, Country;
  TW_STR32 Info;
};
// Embeds the version record at offset 4, which 2-byte packing permits. 4 + 42 + 4 + 4 + 3 x 34
// gives the 156 bytes asserted below.
struct TW_IDENTITY {
  TW_UINT32 Id;
  TW_VERSION Version;
  TW_UINT16 ProtocolMajor, ProtocolMinor;
  TW_UINT32 SupportedGroups;
  TW_STR32 Manufacturer, ProductFamily, ProductName;
};
// ConType (TWON_*) tells which container record lies in the memory behind hContainer, so read it
// before interpreting that memory.
struct TW_CAPABILITY {
  TW_UINT16 Cap;
  TW_UINT16 ConType;
  TW_HANDLE hContainer;
};
// Packing puts Item at offset 2. Natural alignment would move it to 4 and make the record 8 bytes
// instead of 6.
struct TW_ONEVALUE {
  TW_UINT16 ItemType;
  TW_UINT32 Item;
};
// ItemList marks where a list of NumItems elements begins, and its declared length of 1 is only a
// placeholder. Size a block from the list's offset: three 16-bit items need 14 + 3 x 2 = 20 bytes.
// The two index fields count from 0.
struct TW_ENUMERATION {
  TW_UINT16 ItemType;
  TW_UINT32 NumItems, CurrentIndex, DefaultIndex;
  TW_UINT8 ItemList[1];
};
// Sized like the enumeration but without the indexes, so the list starts at 6 and four 16-bit
// items take 14 bytes.
struct TW_ARRAY {
  TW_UINT16 ItemType;
  TW_UINT32 NumItems;
  TW_UINT8 ItemList[1];
};
// Every value takes a 32-bit slot whatever ItemType says; a TW_FIX32 is stored as its 4 raw bytes.
struct TW_RANGE {
  TW_UINT16 ItemType;
  TW_UINT32 MinValue, MaxValue, StepSize, DefaultValue, CurrentValue;
};
// BitsPerSample has room for eight channels, of which the first SamplesPerPixel entries count.
struct TW_IMAGEINFO {
  TW_FIX32 XResolution, YResolution;
  TW_INT32 ImageWidth, ImageLength;
  TW_INT16 SamplesPerPixel;
  TW_INT16 BitsPerSample[8];
  TW_INT16 BitsPerPixel;
  TW_BOOL Planar;
  TW_INT16 PixelType;
  TW_UINT16 Compression;
};
struct TW_IMAGELAYOUT {
  TW_FRAME Frame;
  TW_UINT32 DocumentNumber, PageNumber, FrameNumber;
};
// All three are sizes in bytes, not rows.
struct TW_SETUPMEMXFER {
  TW_UINT32 MinBufSize, MaxBufSize, Preferred;
};
// The name is a fixed 256-byte array, so its terminating null has to fit within it.
struct TW_SETUPFILEXFER {
  TW_STR255 FileName;
  TW_UINT16 Format;
  TW_INT16 VRefNum;
};
// Flags combines an owner bit with a pointer or handle bit. The latter decides whether TheMem is
// an address or a handle that must be locked first.
struct TW_MEMORY {
  TW_UINT32 Flags, Length;
  TW_MEMREF TheMem;
};
// Describes one strip: Rows is its height, YOffset its first row in the image, and BytesWritten
// the part of Memory it fills. On a 64-bit build it takes 26 + 16 = 42 bytes.
struct TW_IMAGEMEMXFER {
  TW_UINT16 Compression;
  TW_UINT32 BytesPerRow, Columns, Rows, XOffset, YOffset, BytesWritten;
  TW_MEMORY Memory;
};
// Packing keeps EOJ at offset 2 and the record at 6 bytes.
struct TW_PENDINGXFERS {
  TW_UINT16 Count;
  TW_UINT32 EOJ;
};
struct TW_STATUS {
  TW_UINT16 ConditionCode;
  TW_UINT16 Data;
};
struct TW_USERINTERFACE {
  TW_BOOL ShowUI, ModalUI;
  TW_HANDLE hParent;
};
// The host passes its window message in pEvent and reads the source's answer from TWMessage. On a
// 64-bit build the size is 10, where natural alignment would give 16.
struct TW_EVENT {
  TW_MEMREF pEvent;
  TW_UINT16 TWMessage;
};
struct TW_ELEMENT8 {
  TW_UINT8 Index, Channel1, Channel2, Channel3;
};
// The table always has 256 entries of 4 bytes, with NumColors telling how many are used: 4 + 1024
// = 1028.
struct TW_PALETTE8 {
  TW_UINT16 NumColors, PaletteType;
  TW_ELEMENT8 Colors[256];
};
#pragma pack(pop)

// Sizes as every TWAIN component of a 64-bit (or 32-bit) Windows lays them out.
constexpr size_t kPtr = sizeof(void*);
// These checks stop the build when a field, type or packing change alters a size that the other
// side of the call relies on.
static_assert(sizeof(TW_FIX32) == 4 && sizeof(TW_FRAME) == 16 && sizeof(TW_VERSION) == 42);
static_assert(sizeof(TW_IDENTITY) == 156);
static_assert(sizeof(TW_CAPABILITY) == 4 + kPtr);
// The two list containers are checked by offset because sizeof counts the placeholder element and
// padding: it gives 16 and 8, not 14 and 6.
static_assert(sizeof(TW_ONEVALUE) == 6 && offsetof(TW_ENUMERATION, ItemList) == 14 && offsetof(TW_ARRAY, ItemList) == 6);
static_assert(sizeof(TW_RANGE) == 22);
static_assert(sizeof(TW_IMAGEINFO) == 42 && sizeof(TW_IMAGELAYOUT) == 28);
static_assert(sizeof(TW_SETUPMEMXFER) == 12 && sizeof(TW_SETUPFILEXFER) == 260);
static_assert(sizeof(TW_MEMORY) == 8 + kPtr && sizeof(TW_IMAGEMEMXFER) == 26 + sizeof(TW_MEMORY));
static_assert(sizeof(TW_PENDINGXFERS) == 6 && sizeof(TW_STATUS) == 4);
static_assert(sizeof(TW_USERINTERFACE) == 4 + kPtr && sizeof(TW_EVENT) == kPtr + 2);
static_assert(sizeof(TW_PALETTE8) == 1028);

// Data groups.
constexpr TW_UINT32 DG_CONTROL = 0x0001, DG_IMAGE = 0x0002;

// Data argument types.
enum : TW_UINT16 {
  // These numbers cross the call boundary, so none may be renumbered. Image group types start at
  // 0x0101, apart from the control types.
  DAT_NULL = 0x0000,
  DAT_CAPABILITY = 0x0001,
  DAT_EVENT = 0x0002,
  DAT_IDENTITY = 0x0003,
  DAT_PARENT = 0x0004,
  DAT_PENDINGXFERS = 0x0005,
  DAT_SETUPMEMXFER = 0x0006,
  DAT_SETUPFILEXFER = 0x0007,
  DAT_STATUS = 0x0008,
  DAT_USERINTERFACE = 0x0009,
  DAT_XFERGROUP = 0x000A,
  DAT_IMAGEINFO = 0x0101,
  DAT_IMAGELAYOUT = 0x0102,
  DAT_IMAGEMEMXFER = 0x0103,
  DAT_IMAGENATIVEXFER = 0x0104,
  DAT_IMAGEFILEXFER = 0x0105,
  DAT_CIECOLOR = 0x0106,
  DAT_GRAYRESPONSE = 0x0107,
  DAT_RGBRESPONSE = 0x0108,
  DAT_JPEGCOMPRESSION = 0x0109,
  DAT_PALETTE8 = 0x010A,
};

// Messages.
enum : TW_UINT16 {
  MSG_NULL = 0x0000,
  MSG_GET = 0x0001,
  MSG_GETCURRENT = 0x0002,
  MSG_GETDEFAULT = 0x0003,
  MSG_GETFIRST = 0x0004,
  MSG_GETNEXT = 0x0005,
  MSG_SET = 0x0006,
  MSG_RESET = 0x0007,
  MSG_QUERYSUPPORT = 0x0008,
  // The three messages from here travel the other way, from the source to the host.
  MSG_XFERREADY = 0x0101,
  MSG_CLOSEDSREQ = 0x0102,
  MSG_CLOSEDSOK = 0x0103,
  MSG_OPENDSM = 0x0301,
  MSG_CLOSEDSM = 0x0302,
  MSG_OPENDS = 0x0401,
  MSG_CLOSEDS = 0x0402,
  MSG_USERSELECT = 0x0403,
  MSG_DISABLEDS = 0x0501,
  MSG_ENABLEDS = 0x0502,
  MSG_PROCESSEVENT = 0x0601,
  MSG_ENDXFER = 0x0701,
};

// Return codes.
enum : TW_UINT16 {
  // A failure carries no reason itself; the host asks for it with DAT_STATUS. TWRC_XFERDONE is a
  // success that also says the image is complete.
  TWRC_SUCCESS = 0,
  TWRC_FAILURE = 1,
  TWRC_CHECKSTATUS = 2,
  TWRC_CANCEL = 3,
  TWRC_DSEVENT = 4,
  TWRC_NOTDSEVENT = 5,
  TWRC_XFERDONE = 6,
  TWRC_ENDOFLIST = 7,
};

// Condition codes.
enum : TW_UINT16 {
  // The numbering jumps from 6 to 9, so the values have to stay written out.
  TWCC_SUCCESS = 0,
  TWCC_BUMMER = 1,
  TWCC_LOWMEMORY = 2,
  TWCC_NODS = 3,
  TWCC_MAXCONNECTIONS = 4,
  TWCC_OPERATIONERROR = 5,
  TWCC_BADCAP = 6,
  TWCC_BADPROTOCOL = 9,
  TWCC_BADVALUE = 10,
  TWCC_SEQERROR = 11,
  TWCC_BADDEST = 12,
  TWCC_CAPUNSUPPORTED = 13,
  TWCC_CAPBADOPERATION = 14,
  TWCC_CAPSEQERROR = 15,
};

// Container types.
enum : TW_UINT16 { TWON_ARRAY = 3, TWON_ENUMERATION = 4, TWON_ONEVALUE = 5, TWON_RANGE = 6 };

// Item types.
enum : TW_UINT16 {
  // The item type fixes the element size in a container: TWTY_BOOL takes 2 bytes, TWTY_FRAME 16
  // and TWTY_STR32 34.
  TWTY_INT8 = 0x0000,
  TWTY_INT16 = 0x0001,
  TWTY_INT32 = 0x0002,
  TWTY_UINT8 = 0x0003,
  TWTY_UINT16 = 0x0004,
  TWTY_UINT32 = 0x0005,
  TWTY_BOOL = 0x0006,
  TWTY_FIX32 = 0x0007,
  TWTY_FRAME = 0x0008,
  TWTY_STR32 = 0x0009,
  TWTY_STR64 = 0x000A,
  TWTY_STR128 = 0x000B,
  TWTY_STR255 = 0x000C,
};

// Messages a capability permits (MSG_QUERYSUPPORT).
enum : TW_UINT32 { TWQC_GET = 0x01, TWQC_SET = 0x02, TWQC_GETDEFAULT = 0x04, TWQC_GETCURRENT = 0x08, TWQC_RESET = 0x10 };

// Capabilities.
enum : TW_UINT16 {
  CAP_XFERCOUNT = 0x0001,
  ICAP_COMPRESSION = 0x0100,
  ICAP_PIXELTYPE = 0x0101,
  ICAP_UNITS = 0x0102,
  ICAP_XFERMECH = 0x0103,
  CAP_FEEDERLOADED = 0x1003,
  CAP_SUPPORTEDCAPS = 0x1005,
  CAP_AUTOFEED = 0x1007,
  CAP_INDICATORS = 0x100B,
  CAP_UICONTROLLABLE = 0x100E,
  CAP_DEVICEONLINE = 0x100F,
  ICAP_AUTOBRIGHT = 0x1100,
  ICAP_BRIGHTNESS = 0x1101,
  ICAP_CONTRAST = 0x1103,
  ICAP_HALFTONES = 0x1109,
  ICAP_HIGHLIGHT = 0x110A,
  ICAP_IMAGEFILEFORMAT = 0x110C,
  ICAP_ORIENTATION = 0x1110,
  ICAP_PHYSICALWIDTH = 0x1111,
  ICAP_PHYSICALHEIGHT = 0x1112,
  ICAP_SHADOW = 0x1113,
  ICAP_FRAMES = 0x1114,
  ICAP_XNATIVERESOLUTION = 0x1116,
  ICAP_YNATIVERESOLUTION = 0x1117,
  ICAP_XRESOLUTION = 0x1118,
  ICAP_YRESOLUTION = 0x1119,
  ICAP_MAXFRAMES = 0x111A,
  ICAP_BITORDER = 0x111C,
  ICAP_PIXELFLAVOR = 0x111F,
  ICAP_PLANARCHUNKY = 0x1120,
  ICAP_SUPPORTEDSIZES = 0x1122,
  ICAP_THRESHOLD = 0x1123,
  ICAP_BITDEPTH = 0x112B,
  ICAP_BITDEPTHREDUCTION = 0x112C,
  ICAP_UNDEFINEDIMAGESIZE = 0x112D,
  ICAP_MINIMUMHEIGHT = 0x1130,
  ICAP_MINIMUMWIDTH = 0x1131,
};

// Capability values.
enum : TW_UINT16 {
  // Values of different capabilities share numbers: 0 is TWPF_CHOCOLATE, TWSX_NATIVE and
  // TWUN_INCHES alike. A value means something only together with its capability, and the compiler
  // will not catch a mix-up.
  TWPF_CHOCOLATE = 0,
  TWPF_VANILLA = 1,
  TWSX_NATIVE = 0,
  TWSX_FILE = 1,
  TWSX_MEMORY = 2,
  TWPC_CHUNKY = 0,
  TWCP_NONE = 0,
  TWUN_INCHES = 0,
  TWUN_CENTIMETERS = 1,
  TWUN_PIXELS = 5,
  TWOR_ROT0 = 0,
  TWPT_RGB = 2,
  TWBR_THRESHOLD = 0,
  TWBR_HALFTONE = 1,
  TWBR_DIFFUSION = 3,
  TWBO_LSBFIRST = 0,
  TWBO_MSBFIRST = 1,
  TWFF_BMP = 2,
  TWSS_NONE = 0,
  TWSS_USLETTER = 3,
  TWPA_CMY = 2,
};

// TW_MEMORY.Flags.
enum : TW_UINT32 { TWMF_APPOWNS = 0x1, TWMF_DSMOWNS = 0x2, TWMF_DSOWNS = 0x4, TWMF_POINTER = 0x8, TWMF_HANDLE = 0x10 };

// The source manager's entry and the source's.
#if defined(_WIN32) && !defined(_WIN64)
#define BRIVO_TWAIN_CALL __stdcall
#else
#define BRIVO_TWAIN_CALL
#endif
using DSMENTRYPROC = TW_UINT16(BRIVO_TWAIN_CALL*)(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat,
                                                   TW_UINT16 msg, TW_MEMREF data);

}  // namespace brivo::twain
