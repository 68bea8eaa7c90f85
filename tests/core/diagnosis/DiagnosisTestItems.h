#pragma once

#include <string>

#include "core/diagnosis/DiagnosisText.h"
#include "core/diagnosis/DiagnosticReport.h"

namespace meterly::test {

// A check item with the given identity and grade and texts derived from its id.
inline DiagnosticCheckItem item(std::string id, DiagnosticSeverity severity,
                                DiagnosticEvidence evidence = DiagnosticEvidence::normal,
                                DiagnosticCategory category = DiagnosticCategory::network) {
  DiagnosticCheckItem made;
  made.id = id;
  made.category = category;
  made.title = DiagnosisText::piece("标题 " + id);
  made.severity = severity;
  made.evidence = evidence;
  made.value = "值";
  made.summary = DiagnosisText::piece("摘要 " + id);
  return made;
}

}  // namespace meterly::test
