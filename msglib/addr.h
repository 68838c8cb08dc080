// Addr: a FidoNet address with its text form; fido___msgid, the serial
// numbers of MSGID kludges; fido___maxmsgin, the highest stored-message
// number of a directory.
#ifndef ETRAIL_MSGLIB_ADDR_H
#define ETRAIL_MSGLIB_ADDR_H

#include <cstdint>

// zone:net/node.point, each number kept modulo 65536.
class Addr {
 public:
  std::uint16_t zone;
  std::uint16_t net;
  std::uint16_t node;
  std::uint16_t point;
  // Owned text form, null until operator char * first asks for it.
  char *text;

  Addr();
  // Copies the numbers only; the copy has no text yet.
  Addr(const Addr &other);
  ~Addr();

  // Releases the text, then stores the low 16 bits of each number.
  void set(unsigned long zone, unsigned long net, unsigned long node, unsigned long point = 0);
  // Releases the text, then parses "zone:net/node" or "zone:net/node.point"
  // after leading white space; text behind the last number is ignored.
  // Anything else (missing zone or node, signs, a null or empty string, a
  // number of more than 39 digits) gives 0:0/0.0.
  void set(const char *s);
  // Releases the text; the numbers stay.
  void destroy();
  // Releases the text, then copies the numbers.
  Addr &operator=(const Addr &other);

  // "zone:net/node", with ".point" when the point is not 0, rewritten on
  // every call into the owned text. The pointer stays valid until the next
  // set, operator=, destroy or the end of the Addr. Null when no memory.
  operator char *();

  std::uint16_t z() const { return zone; }
  std::uint16_t n() const { return net; }
  std::uint16_t f() const { return node; }
  std::uint16_t p() const { return point; }
};

// The next MSGID serial, taken under a lock from a state file that every
// process posting from the node shares, whichever user runs it: msgid.seq
// in the shared directory (the one fido___msgiddir names, else the one the
// environment variable FIDOMSG_STATE_DIR names, else /var/lib/fidomsg on
// POSIX, %ProgramData%\fidomsg on Windows), which must exist and which no
// user beyond its owner and group may write; a msgid.seq made there is
// group-writable (0660), and a new one starts from the user's own state
// file of earlier versions. Or the file fido___msgidstate names. So no two
// processes, however many run at once and as whichever users, get the same
// serial. The top 5 bits are all set; the low
// 27 bits count one up from the last serial that any of them took, and
// never fall behind the calendar time in seconds (modulo 2^27). So each
// serial is greater than the one before (until the count comes round),
// and a serial comes again only once the seconds passed and the serials
// given since add up to 2^27 (msglib/README.md). 0, a value never given,
// when no serial can be given without the risk of repeating one: the
// shared directory is missing, not a directory or writable by any user,
// the state file cannot be created, opened, locked, read or written, it is
// not an ordinary file of one name, its content is not a serial, or the
// count is as far ahead of the clock as it may run; fido___msgidreason
// then says which.
std::uint32_t fido___msgid();

// Why the calling thread's last fido___msgid gave no serial, as a text to
// show a user (valid until that thread's next call); "" after a serial.
const char *fido___msgidreason();

// Names the shared directory of fido___msgid's state (copied); null or ""
// goes back to FIDOMSG_STATE_DIR and the system's. A file named with
// fido___msgidstate comes first.
void fido___msgiddir(const char *dir);

// Names the state file of fido___msgid (copied, created with mode 0600);
// null or "" goes back to the shared directory. Processes that post from
// one address as different users keep their serials apart only when they
// name the same file, one that all of them may write.
void fido___msgidstate(const char *name);

// The highest number among the "*.msg" files of dir (letter case ignored),
// read from the leading decimal digits of each name (12abc.msg counts as
// 12); names without a leading digit, or whose number does not fit in 32
// bits, are skipped. 0 when there is none; -1 when dir is null or cannot
// be entered. The number 4294967295 comes back as -1 too. The working
// directory is changed during the call and restored before it returns.
std::int32_t fido___maxmsgin(const char *dir);

#endif
