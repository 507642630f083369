#!/usr/bin/env node
// Runs the Khronos glTF validator (the npm library gltf-validator, pinned in
// package.json) on each file named and prints its verdict. Exits 0 when no
// file has an error or a warning, 1 when one has, 2 when a file cannot be
// read or validated. Infos and hints are counted, not failed.
//
//   NODE_PATH=DIR/node_modules node tests/harness/gltf-validate/validate.js FILE...
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

const Severity = ['error', 'warning', 'info', 'hint'];

async function validate(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 0,
    // Every buffer is inside the file; an outside reference is a fault.
    externalResourceFunction: (uri) => Promise.reject(new Error(`refers to an outside resource: ${uri}`)),
  });
  const issues = report.issues;
  console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ` +
              `${issues.numInfos} infos, ${issues.numHints} hints`);
  for (const message of issues.messages) {
    if (message.severity <= 1) {
      console.log(`  ${Severity[message.severity]} ${message.code} at ${message.pointer || '/'}: ${message.message}`);
    }
  }
  return issues.numErrors + issues.numWarnings === 0;
}

async function main(files) {
  if (files.length === 0) {
    console.error('usage: validate.js FILE...');
    return 2;
  }
  let clean = true;
  for (const file of files) {
    try {
      clean = (await validate(file)) && clean;
    } catch (error) {
      console.error(`${file}: cannot validate: ${error.message || error}`);
      return 2;
    }
  }
  return clean ? 0 : 1;
}

main(process.argv.slice(2)).then((status) => { process.exitCode = status; });
