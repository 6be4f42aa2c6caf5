// Validates glTF files with the Khronos validator: one line per file with its error, warning
// and info counts and the codes of its messages; exit 1 when any file has an error.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function validate(file) {
  const folder = path.dirname(file);
  const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
    uri: path.basename(file),
    maxIssues: 0,
    externalResourceFunction: (uri) =>
      new Promise((resolve, reject) => {
        fs.readFile(path.join(folder, decodeURIComponent(uri)), (error, data) =>
          error ? reject(error.toString()) : resolve(new Uint8Array(data)));
      }),
  });
  const issues = report.issues;
  const codes = {};
  for (const message of issues.messages) {
    const key = ['error', 'warning', 'info', 'hint'][message.severity] + ':' + message.code;
    codes[key] = (codes[key] || 0) + 1;
  }
  console.log(JSON.stringify({file, errors: issues.numErrors, warnings: issues.numWarnings,
                              infos: issues.numInfos, codes}));
  if (issues.numErrors > 0)
    for (const message of issues.messages.filter((m) => m.severity === 0).slice(0, 5))
      console.log('  ' + message.code + ' ' + message.pointer + ': ' + message.message);
  return issues.numErrors;
}

(async () => {
  let errors = 0;
  for (const file of process.argv.slice(2)) errors += await validate(file);
  process.exit(errors > 0 ? 1 : 0);
})().catch((error) => {
  console.log('validator failed: ' + error);
  process.exit(2);
});
