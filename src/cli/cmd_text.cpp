// cipher and pinyin: the column cipher and pinyin initials from the command line.

#include "cli/cli.h"
#include "crypto/cipher.h"
#include "text/gb18030.h"
#include "text/pinyin.h"

namespace velora::cli {

// Expects MODE KEY TEXT. The key is converted to GB18030 bytes before either mode uses it.
int runCipher(const Context& ctx) {
  if (ctx.args.size() != 3)
    return usageError(QStringLiteral("cipher needs: encrypt KEY TEXT  or  decrypt KEY HEX"));
  const QString& mode = ctx.args[0];
  const QByteArray key = toGb18030(ctx.args[1]);
  if (mode == u"encrypt") {
    // Encryption can fail; its error goes to standard error with a failure exit code.
    const auto hex = HexEncrypt(ctx.args[2], key);
    if (!hex) {
      printErr(hex.error());
      return kExitFailure;
    }
    printOut(*hex);
    return kExitOk;
  }
  if (mode == u"decrypt") {
    // Decryption has no error branch here; whatever HexDecrypt returns is printed.
    printOut(HexDecrypt(ctx.args[2], key));
    return kExitOk;
  }
  return usageError(QStringLiteral("cipher: unknown mode ") + mode + QStringLiteral(" (encrypt or decrypt)"));
}

// Argument texts are converted one per line. With no arguments, standard input is converted line
// by line until it ends.
int runPinyin(const Context& ctx) {
  if (!ctx.args.isEmpty()) {
    for (const QString& text : ctx.args) printOut(PinyinInitials(text));
    return kExitOk;
  }
  QString line;
  while (readStdinLine(line)) printOut(PinyinInitials(line));
  return kExitOk;
}

}  // namespace velora::cli
