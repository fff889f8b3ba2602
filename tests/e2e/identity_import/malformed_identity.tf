import {
  to       = quorvel_environment.ghost
  identity = { project_key = "example-project/staging", key = "x" }
}
