/*
 * Builds every part of the card once in the constructor (the title line, the running box, the idle
 * text, the result box and the button), then redraws all of them from the input on each
 * `setInput`. `state` picks one of three states, and `setInput` shows only the matching middle
 * part. It colours the icon and the button outline with `accent`, refills the result box whenever
 * a result exists, and relabels the button. A click is passed on as `probeClicked`; the card
 * starts nothing itself.
 */
#include "app/views/diagnostics/LiveProbeCard.h"

#include "app/views/AccountDetailsCard.h"
#include "app/views/diagnostics/DiagnosisStyle.h"
#include "app/views/kit/HoverButton.h"
#include "app/views/kit/Layout.h"
#include "app/views/kit/PillLabel.h"
#include "app/views/kit/Spinner.h"
#include "app/views/kit/SymbolIcon.h"
#include "app/views/kit/TextLabel.h"
#include "core/diagnosis/DiagnosticReport.h"
#include "core/probe/ProbeGrading.h"

namespace meterly {

LiveProbeCard::LiveProbeCard(QWidget* parent) : Surface({}, parent) {
  auto* stack = vstack(this, 8);
  stack->addWidget(makeHeader());
  stack->addWidget(makeRunning());

  // Idle: what the probe does, and that it spends tokens.
  idleText_ = new CodeSpanLabel(panelFont(10.5));
  idleText_->setObjectName("idleText");
  stack->addWidget(idleText_);

  stack->addWidget(makeResult());

  button_ = new LabelButton(10, panelFont(11.5, Weight::semibold), 0, 6, true);
  button_->setObjectName("probe");
  stack->addWidget(button_);

  // The click becomes the card's own signal, so whoever owns the store starts the probe and then
  // sends back a new input with `running` set.
  connect(button_, &QAbstractButton::clicked, this, &LiveProbeCard::probeClicked);
  // Draws the default input (no result, not running), so the card starts in the idle state with
  // every part coloured and shown or hidden before the first real input arrives.
  setInput(input_);
}

QWidget* LiveProbeCard::makeHeader() {
  QHBoxLayout* header = nullptr;
  QWidget* line = row(6, &header);
  flask_ = new SymbolIcon(QStringLiteral("flask.fill"), 11.5, {});
  flask_->setObjectName("icon");
  header->addWidget(flask_);
  title_ =
      new TextLabel(QStringLiteral("防傻试金石（主动实测）"), panelFont(12, Weight::semibold), {});
  title_->setObjectName("title");
  header->addWidget(title_);
  addFlexibleSpace(header);
  tag_ = new PillLabel(QStringLiteral("手动触发"), panelFont(9.5, Weight::bold), {}, {}, 6, 1.5);
  tag_->setObjectName("tag");
  header->addWidget(tag_);
  return line;
}

Surface* LiveProbeCard::makeRunning() {
  // Running: what is being asked of which tool.
  running_ = new Surface({});
  running_->setObjectName("running");
  auto* runningLine = hstack(running_, 8);
  running_->pad(8, 8);
  spinner_ = new Spinner(12, {});
  spinner_->setObjectName("spinner");
  runningLine->addWidget(spinner_, 0, Qt::AlignVCenter);
  QVBoxLayout* runningTexts = nullptr;
  runningLine->addWidget(column(2, &runningTexts), 1);
  runningText_ = new CodeSpanLabel(panelFont(11.5, Weight::medium));
  runningText_->setObjectName("runningText");
  runningTexts->addWidget(runningText_);
  runningNote_ =
      (new TextLabel(QStringLiteral("动态生成 4 步分支状态追踪题（只读隔离，最多 35 秒）"),
                     panelFont(10.5), {}))
          ->wrapping();
  runningNote_->setObjectName("runningNote");
  runningTexts->addWidget(runningNote_);
  return running_;
}

Surface* LiveProbeCard::makeResult() {
  // The last result.
  result_ = new Surface({});
  result_->setObjectName("result");
  auto* resultStack = vstack(result_, 5);
  result_->pad(8, 7);
  QHBoxLayout* headlineLine = nullptr;
  resultStack->addWidget(row(5, &headlineLine));
  statusIcon_ = new SymbolIcon({}, 11, {});
  statusIcon_->setObjectName("statusIcon");
  headlineLine->addWidget(statusIcon_);
  headline_ = (new TextLabel({}, panelFont(11.5, Weight::bold), {}))->oneLine(Qt::ElideRight);
  headline_->setObjectName("headline");
  headlineLine->addWidget(headline_);
  addFlexibleSpace(headlineLine);
  elapsed_ = new TextLabel({}, panelFont(10.5, Weight::bold, true), {});
  elapsed_->setObjectName("elapsed");
  headlineLine->addWidget(elapsed_);
  QHBoxLayout* chips = nullptr;
  resultStack->addWidget(row(5, &chips));
  expectedChip_ = new SummaryChip;
  expectedChip_->setObjectName("expectedChip");
  answerChip_ = new SummaryChip;
  answerChip_->setObjectName("answerChip");
  thirdChip_ = new SummaryChip;
  thirdChip_->setObjectName("thirdChip");
  // A long model name is cut rather than widening the card.
  thirdChip_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  for (SummaryChip* chip : {expectedChip_, answerChip_, thirdChip_}) chips->addWidget(chip);
  chips->addStretch();
  detail_ = (new TextLabel({}, panelFont(10.5), {}))->wrapping();
  detail_->setObjectName("detail");
  resultStack->addWidget(detail_);
  advice_ = new AdviceLine;
  advice_->setObjectName("adviceLine");
  resultStack->addWidget(advice_);
  return result_;
}

LiveProbeCard::State LiveProbeCard::state(const LiveProbeCardInput& input) {
  // Running wins over a result: during a re-run the old result box is hidden and the spinner line
  // shows, though `accent` still takes the old result's colour.
  if (input.running) return State::running;
  return input.result ? State::result : State::idle;
}

QColor LiveProbeCard::statusColor(LiveProbeStatus status, const Theme& theme) {
  // Each status goes through `severity` to the shared diagnosis style, so the probe uses the same
  // colours and symbols as the diagnosis cards.
  return DiagnosisStyle::severityColor(severity(status), theme);
}

QString LiveProbeCard::statusIcon(LiveProbeStatus status) {
  return DiagnosisStyle::severityIcon(severity(status));
}

bool LiveProbeCard::isRaised(LiveProbeStatus status) {
  return DiagnosisStyle::isRaised(severity(status));
}

QColor LiveProbeCard::accent(const LiveProbeCardInput& input) {
  // With no result yet, the info colour is used, including while the very first probe runs.
  return input.result ? statusColor(input.result->status, input.theme) : input.theme.info();
}

void LiveProbeCard::setInput(const LiveProbeCardInput& input) {
  input_ = input;
  const Theme& theme = input.theme;
  const QColor accentColor = accent(input);
  const State shown = state(input);
  // The look and padding are set again on every call because the theme can change between inputs.
  setLook(cardLook(theme));
  pad(10, 10);

  flask_->setColor(accentColor);
  title_->setColor(theme.textPrimary());
  tag_->setColor(theme.textMuted());
  tag_->setFill(theme.quietFill());

  // The vendor's tool name is put into both the running line and the idle text, though only one of
  // them is visible at a time.
  const QString tool = qs(LiveIQProbe::cliName(input.vendor));
  running_->setVisible(shown == State::running);
  running_->setLook(insetRowLook(theme));
  spinner_->setColor(theme.textSecondary());
  runningText_->setParts(QStringLiteral("正在现场出题并调用 "), tool, QStringLiteral(" 验算…"));
  runningText_->setColor(theme.textPrimary());
  runningNote_->setColor(theme.textSecondary());

  idleText_->setVisible(shown == State::idle);
  idleText_->setParts(QStringLiteral("怀疑被官方静默量化或中转掺水？点击通过本机 "), tool,
                      QStringLiteral(" 现场考一道防背题随机推理题，实测正确率、耗时与思考深度"
                                     "（消耗少量 Token，平时绝不自动跑）。"));
  idleText_->setColor(theme.textSecondary());

  result_->setVisible(shown == State::result);
  // The result box is refilled whenever a result exists, even while it is hidden during a run, so
  // it matches the current theme when it shows again.
  if (input.result) showResult(*input.result, theme);
  showButton(accentColor, theme);
}

void LiveProbeCard::showResult(const LiveProbeResult& result, const Theme& theme) {
  const QColor color = statusColor(result.status, theme);
  // The box is tinted in the status colour only for raised statuses, with 0.38 passed to the
  // style's box look.
  result_->setLook(DiagnosisStyle::boxLook(color, isRaised(result.status), 0.38, theme));
  statusIcon_->setName(statusIcon(result.status));
  statusIcon_->setColor(color);
  headline_->setText(qs(result.headline));
  headline_->setColor(theme.textPrimary());
  elapsed_->setText(DiagnosisStyle::elapsedText(result.elapsedMs));
  elapsed_->setColor(color);

  expectedChip_->setInput(QStringLiteral("期望 %1").arg(result.expectedAnswer),
                          theme.textSecondary(), theme);
  // A missing answer counts as wrong. With expected 7 and no answer, the chip reads the "none"
  // text in the danger colour; an answer of 7 gives the safe colour.
  const bool right = result.actualAnswer && *result.actualAnswer == result.expectedAnswer;
  answerChip_->setInput(
      QStringLiteral("实答 ") +
          (result.actualAnswer ? QString::number(*result.actualAnswer) : QStringLiteral("无")),
      right ? theme.safe() : theme.danger(), theme);
  // Thinking tokens take precedence over the reported model. A count of 0 still shows, but in the
  // warning colour instead of info. The model name appears only when no token count came back.
  if (result.thinkingTokens) {
    thirdChip_->setInput(QStringLiteral("思考 %1 tok").arg(*result.thinkingTokens),
                         *result.thinkingTokens != 0 ? theme.info() : theme.warning(), theme);
  } else if (result.reportedModel) {
    thirdChip_->setInput(qs(*result.reportedModel), theme.info(), theme);
  }
  // With neither value, the chip keeps its previous text but is hidden.
  thirdChip_->setVisible(result.thinkingTokens || result.reportedModel);

  detail_->setText(qs(result.detail));
  detail_->setColor(theme.textSecondary());
  // Advice shows only when present and non-empty; otherwise an empty string is passed, so old
  // advice cannot remain in the line.
  const bool hasAdvice = result.advice && !result.advice->empty();
  advice_->setVisible(hasAdvice);
  advice_->setInput(hasAdvice ? qs(*result.advice) : QString(), color, theme);
}

void LiveProbeCard::showButton(const QColor& accentColor, const Theme& theme) {
  SurfaceLook look;
  look.radius = 6;
  look.fill = theme.quietFill();
  look.outline = withOpacity(accentColor, 0.4);
  button_->setLook(look);
  // The button is disabled while a probe runs, so the card cannot ask for a second probe at the
  // same time.
  button_->setEnabled(!input_.running);
  // A disabled button's label is dimmed.
  const QColor label =
      input_.running ? withOpacity(theme.textPrimary(), 0.45) : theme.textPrimary();
  // The re-test label is the default. Running replaces it, and having no result yet gives the
  // first-run label. The icon depends only on whether a result exists, so a re-run shows the arrow
  // icon next to the running text.
  QString text = QStringLiteral("换一道新题重测");
  if (input_.running) {
    text = QStringLiteral("实测中…");
  } else if (!input_.result) {
    text = QStringLiteral("现场考它一题（防傻试金石）");
  }
  button_->setLabel(input_.result ? QStringLiteral("arrow.clockwise") : QStringLiteral("play.fill"),
                    text, label);
}

}  // namespace meterly
