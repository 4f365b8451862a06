// Sends the name to the native side and shows whatever comes back. The application registers no
// "greet" command, so the shell's refusal is what the page normally shows.
const form = document.querySelector("#greeting");
const nameField = document.querySelector("#name");
const answer = document.querySelector("#answer");

async function greet(name) {
  const api = window.__SHELL__;
  if (!api) return "The shell's page API is not available here.";
  try {
    return String(await api.core.invoke("greet", { name }));
  } catch (refusal) {
    return String(refusal);
  }
}

form.addEventListener("submit", async (event) => {
  event.preventDefault();
  answer.textContent = await greet(nameField.value);
});
