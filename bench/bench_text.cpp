// The column cipher and pinyin initials: both run once per row when lists are filled.

#include "crypto/cipher.h"
#include "text/pinyin.h"

#include <benchmark/benchmark.h>

namespace {

const QByteArray kKey("pelmorat");
const QString kText24 = QStringLiteral("成功今日第一篇abcdefghij");  // 24 GB18030 bytes, three DES blocks

void BM_HexEncrypt24(benchmark::State& state) {
  for (auto _ : state) {
    auto hex = velora::HexEncrypt(kText24, kKey);
    benchmark::DoNotOptimize(hex);
  }
}
BENCHMARK(BM_HexEncrypt24);

void BM_HexDecrypt24(benchmark::State& state) {
  const QString hex = velora::HexEncrypt(kText24, kKey).value();
  for (auto _ : state) {
    QString text = velora::HexDecrypt(hex, kKey);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_HexDecrypt24);

void BM_PinyinInitials10(benchmark::State& state) {
  const QString name = QStringLiteral("欧阳张王李赵钱孙周亍");  // nine level-one characters and one level-two
  for (auto _ : state) {
    QString initials = velora::PinyinInitials(name);
    benchmark::DoNotOptimize(initials);
  }
}
BENCHMARK(BM_PinyinInitials10);

}  // namespace
