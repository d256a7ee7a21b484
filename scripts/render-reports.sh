#!/usr/bin/env bash
# Fills the shipped Word and Excel report templates through the report tests and renders them with LibreOffice
# into BUILD/glimora-report-*.png, for looking at. Not part of CI (LibreOffice is not one of its packages):
#   scripts/render-reports.sh [BUILD]    (default build/main; needs libreoffice-writer and -calc, pdftoppm)
set -euo pipefail
build="$(cd "${1:-build/main}" && pwd)"
keep="$build/report-render"
rm -rf "$keep"
mkdir -p "$keep"
REPORT_KEEP="$keep" QT_QPA_PLATFORM=offscreen "$build/bin/glimora_report_tests" \
  --gtest_filter='ReportGenerate.ShippedWordTemplateFilledAndOpened:ReportCommands.MenuAndF10MakeReportsOfTheViewsPicture'
profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT
for f in "$keep"/*.docx "$keep"/*.xlsx; do
  [ -e "$f" ] || continue
  soffice -env:UserInstallation="file://$profile" --headless --convert-to pdf --outdir "$keep" "$f" >/dev/null
  stem="$(basename "${f%.*}")"
  pdftoppm -png -r 60 "$keep/$stem.pdf" "$build/glimora-report-${f##*.}"
done
ls "$build"/glimora-report-*.png
