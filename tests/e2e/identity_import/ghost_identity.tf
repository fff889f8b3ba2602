import {
  to       = quorvel_project.ghost
  identity = { key = "no-such-project" }
}
