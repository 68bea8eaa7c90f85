/*
 * Parses one whole session log held in memory with the same line extractor and cached-file
 * building that the scanner uses, then flattens the result into events and turns. parseWhole
 * copies the bytes into a padded buffer and runs every line through the extractor. It then builds
 * a CachedFile that holds a single segment. The two public entry points differ only in the tool
 * they pass, and the Codex one also returns the file's limits.
 */
#include "core/logs/LogFileParse.h"

#include "core/logs/CachedLogFile.h"
#include "core/logs/LocalLogScanner.h"
#include "core/logs/LogChunkReader.h"
#include "core/logs/LogRecordLists.h"
#include "core/logs/LogSegmentJoin.h"

namespace meterly::LogFileParse {

namespace {

using LogScan::CachedFile;
namespace slp = SessionLogParser;

CachedFile parseWhole(LocalTool tool, std::string_view content, const std::string& sessionID,
                      const std::optional<std::string>& projectName) {
  // The copy gives simdjson its SIMDJSON_PADDING readable bytes after the last line. The end of
  // the real content (data + content.size()) and the end of the readable bytes are passed
  // separately, so the padding is never read as log text.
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
  switch (tool) {
    case LocalTool::claudeCode:
      // The caller's project is interned into the file's own name table, so its id lives beside
      // the ids of the names taken from the lines.
      if (projectName) file.dirProject = file.names.intern(*projectName);
      LogScan::appendSegment(file.segments, LogScan::adoptClaude(file, claude));
      break;
    case LocalTool::codex: {
      file.codex = std::make_unique<LogScan::CodexPart>();
      slp::Segment segment;
      // Codex counters depend on the session's running state (model, project, effort from earlier
      // lines), so they are applied through file.codex->state rather than adopted as finished
      // records like Claude lines.
      LogScan::applyCodex(file, file.codex->state, codex, segment);
      LogScan::appendSegment(file.segments, std::move(segment));
      // Windows are built once, from the last usable pending rate-limit object, instead of once
      // for every line that logged one.
      file.codex->limits = slp::materialize(file.codex->state.limits);
      break;
    }
  }
  file.renumber();
  return file;
}

}  // namespace

ClaudeParse parseClaudeDetailed(std::string_view content, const std::string& sessionID,
                                const std::optional<std::string>& projectName) {
  const CachedFile file = parseWhole(LocalTool::claudeCode, content, sessionID, projectName);
  ClaudeParse result;
  LogScan::appendRecords(file, result.events, result.turns);
  return result;
}

CodexParse parseCodexDetailed(std::string_view content, const std::string& sessionID) {
  const CachedFile file = parseWhole(LocalTool::codex, content, sessionID, std::nullopt);
  CodexParse result;
  LogScan::appendRecords(file, result.events, result.turns);
  result.limits = file.limits();
  return result;
}

}  // namespace meterly::LogFileParse
