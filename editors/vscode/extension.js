// Starts vardeln-fmt's language server for the morv tables that VS Code
// opens, and sorts them on save when the user asks for it.
'use strict';

const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

// A table is DOS text. VS Code keeps the line ends that a file has and
// turns those of an edit into them, so the formatting of a table that was
// read with LF lines also sets CR LF, or its lines would stay LF.
async function withCrlf(document, options, token, next) {
  const edits = await next(document, options, token);
  if (!edits || document.eol === vscode.EndOfLine.CRLF) return edits;
  return [...edits, vscode.TextEdit.setEndOfLine(vscode.EndOfLine.CRLF)];
}

function activate(context) {
  const program = vscode.workspace.getConfiguration('vardeln').get('path') || 'vardeln-fmt';
  // Started as a plain command over its standard streams: named as a
  // transport, the client would add --stdio, which the server also takes.
  const server = { command: program, args: ['--lsp'] };
  client = new LanguageClient(
    'vardeln',
    'vardeln',
    server,
    {
      documentSelector: [{ language: 'vardeln' }],
      middleware: { provideDocumentFormattingEdits: withCrlf },
    },
  );
  context.subscriptions.push(
    vscode.workspace.onWillSaveTextDocument((event) => {
      const document = event.document;
      if (document.languageId !== 'vardeln') return;
      if (!vscode.workspace.getConfiguration('vardeln', document).get('formatOnSave')) return;
      event.waitUntil(
        vscode.commands.executeCommand('vscode.executeFormatDocumentProvider', document.uri, {
          tabSize: 8,
          insertSpaces: false,
        }),
      );
    }),
  );
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
