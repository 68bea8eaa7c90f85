#include "core/logs/LogFileParse.h"

#include "core/logs/CachedLogFile.h"
#include "core/logs/LocalLogScanner.h"
#include "core/logs/LogChunkReader.h"
#include "core/logs/LogRecordLists.h"
#include "core/logs/LogSegmentJoin.h"

namespace meterly::LogFileParse {

namespace {

using LogScan::CachedFile;
using LogScan::Tool;
namespace slp = SessionLogParser;

CachedFile parseWhole(Tool tool, std::string_view content, const std::string& sessionID,
                      const std::optional<std::string>& projectName) {
  std::string padded(content);
  padded.append(simdjson::SIMDJSON_PADDING, ' ');
  slp::Extractor extractor;
  slp::ClaudeLines claude;
  slp::CodexLines codex;
  const char* data = padded.data();
  LogScan::parseLines(tool, extractor, data, data + content.size(), data + padded.size(),
                      LocalLogScanner::kMaxLineBytes, claude, codex);
  CachedFile file;
  file.tool = tool;
  file.setPath(sessionID, true);
  if (tool == Tool::claude) {
    if (projectName) file.dirProject = file.names.intern(*projectName);
    LogScan::appendSegment(file.segments, LogScan::adoptClaude(file, claude));
  } else {
    file.codex = std::make_unique<LogScan::CodexPart>();
    slp::Segment segment;
    LogScan::applyCodex(file, file.codex->state, codex, segment);
    LogScan::appendSegment(file.segments, std::move(segment));
    file.codex->limits = slp::materialize(file.codex->state.limits);
  }
  file.renumber();
  return file;
}

}  // namespace

ClaudeParse parseClaudeDetailed(std::string_view content, const std::string& sessionID,
                                const std::optional<std::string>& projectName) {
  const CachedFile file = parseWhole(Tool::claude, content, sessionID, projectName);
  ClaudeParse result;
  LogScan::appendRecords(file, result.events, result.turns);
  return result;
}

CodexParse parseCodexDetailed(std::string_view content, const std::string& sessionID) {
  const CachedFile file = parseWhole(Tool::codex, content, sessionID, std::nullopt);
  CodexParse result;
  LogScan::appendRecords(file, result.events, result.turns);
  result.limits = file.limits();
  return result;
}

}  // namespace meterly::LogFileParse
