// Fuzz target of the PDF intake: any bytes give a verdict within the check's budgets (the sanitizers and
// libFuzzer's time and memory limits hold it to them), a passed PDF has no more pages than the limit,
// and every refusal has a reason to show. The check that leaves later pages' streams for later agrees:
// it passes what the whole check passes, and its pages' checks then find nothing more.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf/pdf_intake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const pdf_intake::Verdict verdict =
      pdf_intake::check(std::string_view(reinterpret_cast<const char*>(data), size));
  if (verdict.ok() && (verdict.pages < 0 || verdict.pages > pdf_intake::kMaxPages)) __builtin_trap();
  if (!verdict.ok() && pdf_intake::reason(verdict.problem).empty()) __builtin_trap();
  pdf_intake::PageChecks checks(std::string_view(reinterpret_cast<const char*>(data), size));
  if (verdict.ok() && (!checks.verdict().ok() || checks.verdict().pages != verdict.pages)) __builtin_trap();
  if (!checks.verdict().ok()) return 0;
  for (int page = 1; page <= checks.verdict().pages; ++page)
    if (checks.checkPage(page) != pdf_intake::Problem::none && verdict.ok()) __builtin_trap();
  if (checks.checkAll() != verdict.problem) __builtin_trap();
  return 0;
}
